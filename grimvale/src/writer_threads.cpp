#include "grimvale/writer_threads.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <system_error>

#include "grimvale/run.h"

namespace grimvale {

namespace {

// The processors this process may run on (taskset and cpusets narrow them).
std::size_t available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The value of GRIMVALE_THREADS when it is a positive decimal number, else 0.
std::size_t cores_from_environment() {
  const char* value = std::getenv(kThreadsVariable);
  if (value == nullptr) return 0;
  const std::string_view text(value);
  unsigned long cores = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cores);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return static_cast<std::size_t>(cores);
}

// The view moved from `from` into its copy `to` when it points into `from`;
// views of constant texts stay as they are.
std::string_view moved_view(std::string_view view, std::string_view from, const std::string& to) {
  if (view.empty()) return {};
  const std::less_equal<const char*> not_after;
  if (!not_after(from.data(), view.data()) || !not_after(view.data() + view.size(), from.data() + from.size())) {
    return view;
  }
  return std::string_view(to.data() + (view.data() - from.data()), view.size());
}

}  // namespace

std::size_t cores_to_use() {
  const std::size_t chosen = cores_from_environment();
  return chosen > 0 ? chosen : available_cores();
}

std::size_t writer_thread_count(std::size_t task_count) {
  const std::size_t cores = cores_to_use();
  if (cores <= 1 || task_count == 0) return 0;
  return std::min({cores - 1, task_count, kMaxWriterThreads});
}

WriterThreads::WriterThreads(Run& run) : run_(run), ring_(kRingBatches) {
  // Room for a whole compacted line in every item from the start: otherwise
  // the first rounds of the ring grow the texts line by line on the line
  // processor's thread.
  for (Batch& batch : ring_) {
    batch.items.resize(kBatchItems);
    for (Item& item : batch.items) item.text.reserve(kCompactLineLimit);
  }
}

std::unique_ptr<WriterThreads> WriterThreads::start(Run& run, const std::vector<WriterTask>& tasks,
                                                    std::size_t thread_count) {
  thread_count = std::min(thread_count, tasks.size());
  if (thread_count == 0) return nullptr;
  std::unique_ptr<WriterThreads> threads(new WriterThreads(run));

  // The heaviest task first, each onto the thread with the least work so far.
  std::vector<WriterTask> by_weight = tasks;
  std::stable_sort(by_weight.begin(), by_weight.end(),
                   [](WriterTask a, WriterTask b) { return writer_task_weight(a) > writer_task_weight(b); });
  std::vector<int> load(thread_count, 0);
  for (std::size_t i = 0; i < thread_count; ++i) threads->workers_.push_back(std::make_unique<Worker>());
  for (const WriterTask task : by_weight) {
    const std::size_t least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    threads->workers_[least]->tasks.push_back(task);
    load[least] += writer_task_weight(task);
  }
  for (const auto& worker : threads->workers_) std::sort(worker->tasks.begin(), worker->tasks.end());

  try {
    for (const auto& worker : threads->workers_) {
      worker->thread = std::thread(&WriterThreads::work, threads.get(), std::ref(*worker));
    }
  } catch (...) {
    threads->stop();  // nothing was queued yet: the writers stay on the main thread
    return nullptr;
  }
  run.writer_threads = threads.get();
  return threads;
}

WriterThreads::~WriterThreads() {
  try {
    stop();
  } catch (...) {
    // A thread that cannot be joined has ended already; nothing is left to hand over.
  }
  if (run_.writer_threads == this) run_.writer_threads = nullptr;
}

WriterThreads::Item& WriterThreads::next_item() {
  if (filling_ == kBatchItems) publish();
  if (filling_ == 0) {
    // The slot is free once every thread is done with the batch it held.
    std::unique_lock lock(mutex_);
    if (published_ >= kRingBatches) {
      const std::uint64_t needed = published_ - kRingBatches + 1;
      const auto slot_free = [&] {
        return std::all_of(workers_.begin(), workers_.end(), [&](const auto& w) { return w->consumed >= needed; });
      };
      producer_waiting_ = true;
      space_ready_.wait(lock, slot_free);
      producer_waiting_ = false;
    }
  }
  return ring_[published_ % kRingBatches].items[filling_++];
}

void WriterThreads::publish() {
  ring_[published_ % kRingBatches].count = filling_;
  std::exception_ptr failure;
  {
    const std::lock_guard lock(mutex_);
    ++published_;
    failure = failure_;
  }
  filling_ = 0;
  work_ready_.notify_all();
  if (failure) std::rethrow_exception(failure);
}

void WriterThreads::add_line(const NodeEntry& entry, std::string_view line, const ListContext& context, bool in_scope,
                             bool listed) {
  Item& item = next_item();
  item.kind = Kind::Line;
  item.in_scope = in_scope;
  item.listed = listed;
  item.text.assign(line);
  item.entry = entry;
  item.entry.system_name = moved_view(entry.system_name, line, item.text);
  item.entry.location = moved_view(entry.location, line, item.text);
  item.entry.sysop_name = moved_view(entry.sysop_name, line, item.text);
  item.entry.published_phone = moved_view(entry.published_phone, line, item.text);
  item.zone = context.zone;
  item.region = context.region;
  item.net = context.net;
  item.hub = context.hub;
}

void WriterThreads::add_header(std::string_view header_line, bool is_private) {
  Item& item = next_item();
  item.kind = Kind::Header;
  item.is_private = is_private;
  item.text.assign(header_line);
}

void WriterThreads::add_comment(std::string_view text) {
  Item& item = next_item();
  item.kind = Kind::Comment;
  item.text.assign(text);
}

void WriterThreads::finish() {
  stop();
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

void WriterThreads::stop() {
  if (stopped_) return;
  stopped_ = true;
  {
    const std::lock_guard lock(mutex_);
    if (filling_ > 0) {
      ring_[published_ % kRingBatches].count = filling_;
      ++published_;
      filling_ = 0;
    }
    done_ = true;
  }
  work_ready_.notify_all();
  for (const auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

void WriterThreads::work(Worker& worker) {
  bool failed = false;
  for (;;) {
    const Batch* batch = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return worker.consumed < published_ || done_; });
      if (worker.consumed == published_) return;  // the end, and everything written
      batch = &ring_[worker.consumed % kRingBatches];
    }
    if (!failed) {
      try {
        write_batch(worker, *batch);
      } catch (...) {
        // The thread goes on taking batches, so the line processor is never
        // left waiting; the main thread ends the run.
        failed = true;
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
    const std::lock_guard lock(mutex_);
    ++worker.consumed;
    if (producer_waiting_) space_ready_.notify_one();
  }
}

void WriterThreads::write_batch(const Worker& worker, const Batch& batch) {
  ListContext context;  // the writers read its zone, region, net and hub only
  for (const WriterTask task : worker.tasks) {
    for (std::size_t i = 0; i < batch.count; ++i) {
      const Item& item = batch.items[i];
      switch (item.kind) {
        case Kind::Line:
          context.zone = item.zone;
          context.region = item.region;
          context.net = item.net;
          context.hub = item.hub;
          write_task_line(run_, task, WriterLine{item.entry, context, item.in_scope, item.listed});
          break;
        case Kind::Header: write_task_header(run_, task, item.text, item.is_private); break;
        case Kind::Comment: write_task_comment(run_, task, item.text); break;
      }
    }
  }
}

}  // namespace grimvale
