// The writers on threads of their own: the line processor (on the main
// thread) copies each kept line into batches, and every writer thread takes
// the batches in list order through a bounded ring and runs its writer tasks
// on them. Each task runs on one thread only, so each output is written by one
// thread in list order, byte for byte as the writers write it on the main
// thread. Writer threads never print; a failure of theirs (running out of
// memory) reaches the main thread, which ends the run as it would have.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "grimvale/node_record.h"
#include "grimvale/writer_tasks.h"

namespace grimvale {

struct Run;

// The environment variable that sets how many processor cores a run uses.
inline constexpr const char* kThreadsVariable = "GRIMVALE_THREADS";

// The most writer threads a run starts: the line processor produces the
// lines about as fast as three threads write every output, and each thread
// more only costs wake-ups.
inline constexpr std::size_t kMaxWriterThreads = 4;

// The cores a run uses: the value of GRIMVALE_THREADS when it is a positive
// number, else the processors this process may run on.
std::size_t cores_to_use();

// The number of writer threads for a run with this many writer tasks: none
// (the writers run on the main thread, as they always did) when one core is
// to be used or there is no task, else one less than the cores, at least one,
// at most one per task and at most kMaxWriterThreads. The cores are the value
// of GRIMVALE_THREADS when it is a positive number, else the processors this
// process may run on.
std::size_t writer_thread_count(std::size_t task_count);

class WriterThreads {
 public:
  static constexpr std::size_t kBatchItems = 1024;  // lines (and header and comment lines) in one batch
  static constexpr std::size_t kRingBatches = 4;    // batches that may be filled or queued at a time

  // Starts the threads, each with its share of the tasks, and makes them the
  // run's writers (run.writer_threads). Nothing when a thread cannot be
  // started: the run's writers stay on the main thread.
  static std::unique_ptr<WriterThreads> start(Run& run, const std::vector<WriterTask>& tasks, std::size_t thread_count);
  // Hands over what is queued, waits for the threads to write it and end
  // (also on the way out of a fatal end), and gives the writers back to the
  // main thread.
  ~WriterThreads();
  WriterThreads(const WriterThreads&) = delete;
  WriterThreads& operator=(const WriterThreads&) = delete;

  // A kept line: its entry, whose views point into `line` (the compacted
  // line) or at constant texts, and its list context.
  void add_line(const NodeEntry& entry, std::string_view line, const ListContext& context, bool in_scope, bool listed);
  // A file's header line (writers of the listings).
  void add_header(std::string_view header_line, bool is_private);
  // The text after ";A" of a comment line of a file that is not private.
  void add_comment(std::string_view text);

  // Hands over the last batch and waits until every thread has written
  // everything and ended. A writer's failure is thrown here (or from the add
  // that first sees it).
  void finish();

 private:
  enum class Kind : std::uint8_t { Line, Header, Comment };
  struct Item {
    Kind kind = Kind::Line;
    bool in_scope = false;
    bool listed = false;
    bool is_private = false;
    std::string text;  // the compacted line the entry's views point into, or the header or comment text
    NodeEntry entry;
    std::int16_t zone = 0, region = 0, net = 0, hub = 0;  // of the list context: all the writers read of it
  };
  struct Batch {
    std::vector<Item> items;  // kBatchItems, never resized, so the views into their texts stay valid
    std::size_t count = 0;
  };
  struct Worker {
    std::vector<WriterTask> tasks;
    std::uint64_t consumed = 0;  // batches this thread is done with
    std::thread thread;
  };

  explicit WriterThreads(Run& run);
  Item& next_item();
  void publish();
  void throw_failure();
  void work(Worker& worker);
  void write_batch(const Worker& worker, const Batch& batch);
  void stop();

  Run& run_;
  std::vector<Batch> ring_;
  std::vector<std::unique_ptr<Worker>> workers_;

  std::mutex mutex_;
  std::condition_variable work_ready_;   // a batch was published, or the end
  std::condition_variable space_ready_;  // a thread is done with a batch
  std::uint64_t published_ = 0;          // batches handed over; the one being filled is ring_[published_ % size]
  std::size_t filling_ = 0;              // items in the batch being filled (line processor only)
  bool done_ = false;                    // nothing more will be published
  bool producer_waiting_ = false;
  std::exception_ptr failure_;  // the first failure of a writer thread
  bool stopped_ = false;
};

}  // namespace grimvale
