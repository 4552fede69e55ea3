/*
 * Builds difference file text for the tests by comparing two lists line by line. split_list_lines
 * cuts both texts into lines that keep their ends, edit_script finds a shortest sequence of keep,
 * delete and insert steps, and make_nodediff joins equal neighbouring steps into C, D and A
 * commands. list_crc uses the same splitting but hands the pieces to update_crc_with_line,
 * carrying the sum from one piece to the next.
 */
#include "diff_maker.h"

#include <string>

#include "grimvale/nodediff.h"

namespace grimvale::testing {

namespace {

enum class Edit { kKeep, kDelete, kInsert };

// Myers' greedy shortest edit script, in order from the start of both lists.
std::vector<Edit> edit_script(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  const int offset = n + m + 1;
  // Entry k holds the furthest x reached on diagonal k = x - y. Diagonals run from -(n + m) to n +
  // m and a neighbour on either side may be read, so offset is one larger; the zeros let round 0
  // start from x = 0.
  std::vector<int> v(static_cast<std::size_t>(2 * offset + 1), 0);
  std::vector<std::vector<int>> trace;
  const auto at = [offset](std::vector<int>& row, int k) -> int& { return row[static_cast<std::size_t>(k + offset)]; };
  int final_d = 0;
  for (int d = 0; d <= n + m; ++d) {
    // The copy is taken before round d changes the row, so trace[d] holds what round d - 1 left,
    // which is what the way back has to read.
    trace.push_back(v);
    bool done = false;
    for (int k = -d; k <= d && !done; k += 2) {
      int x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
      int y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      at(v, k) = x;
      done = x >= n && y >= m;
    }
    if (done) {
      final_d = d;
      break;
    }
  }
  std::vector<Edit> reversed;
  int x = n;
  int y = m;
  for (int d = final_d; d >= 0; --d) {
    std::vector<int>& row = trace[static_cast<std::size_t>(d)];
    const int k = x - y;
    const int prev_k = (k == -d || (k != d && at(row, k - 1) < at(row, k + 1))) ? k + 1 : k - 1;
    const int prev_x = at(row, prev_k);
    const int prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) {
      reversed.push_back(Edit::kKeep);
      --x;
      --y;
    }
    if (d > 0) reversed.push_back(x == prev_x ? Edit::kInsert : Edit::kDelete);
    x = prev_x;
    y = prev_y;
  }
  return {reversed.rbegin(), reversed.rend()};
}

}  // namespace

std::vector<std::string> split_list_lines(std::string_view list) {
  if (!list.empty() && list.back() == '\x1A') list.remove_suffix(1);
  std::vector<std::string> lines;
  while (!list.empty()) {
    const auto end = list.find('\n');
    const std::size_t length = end == std::string_view::npos ? list.size() : end + 1;
    lines.emplace_back(list.substr(0, length));
    list.remove_prefix(length);
  }
  return lines;
}

std::string make_nodediff(std::string_view old_list, std::string_view new_list) {
  const auto a = split_list_lines(old_list);
  const auto b = split_list_lines(new_list);
  std::string diff = a.empty() ? std::string("\r\n") : a.front();
  const auto edits = edit_script(a, b);
  std::size_t next_new = 0;
  for (std::size_t i = 0; i < edits.size();) {
    std::size_t run = 1;
    while (i + run < edits.size() && edits[i + run] == edits[i]) ++run;
    const char letter = edits[i] == Edit::kKeep ? 'C' : edits[i] == Edit::kDelete ? 'D' : 'A';
    diff += letter + std::to_string(run) + "\r\n";
    // Kept and inserted lines both use up the new list, so next_new has to move past copied lines
    // too; otherwise a later A command would carry the wrong text.
    if (edits[i] != Edit::kDelete) {
      for (std::size_t j = 0; j < run; ++j, ++next_new) {
        if (edits[i] == Edit::kInsert) diff += b[next_new];
      }
    }
    i += run;
  }
  return diff;
}

std::uint16_t list_crc(std::string_view list) {
  const auto lines = split_list_lines(list);
  std::uint16_t crc = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Long lines are summed in the pieces the reader takes them in.
    for (std::size_t at = 0; at < lines[i].size(); at += kDiffLineLimit) {
      std::string piece = lines[i].substr(at, kDiffLineLimit);
      crc = update_crc_with_line(piece, crc);
    }
  }
  return crc;
}

}  // namespace grimvale::testing
