// The threads that work beside the band pipeline. The pipeline's own thread
// keeps everything that follows from one pixel to the next (the error
// diffusion) and everything that has an order (the printer's bytes, the
// line stores, the job's state); the workers take what does not: preparing
// the lines the diffusion reaches next, and encoding the rows of the chunks
// it has finished. They only compute: no output, no reading, no signal (they
// keep SIGTERM blocked, so that it reaches the pipeline's thread as before).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qn {

// Threads a job uses in all, the pipeline's own included: INKFILTER_THREADS
// when it is a number from 1 to kMaxThreads, else (after a warning, when it
// is set) the online cores up to kDefaultThreadCap. 1 is the single-threaded
// pipeline.
// Four: the diffusion's thread sets the pace, three helpers keep it fed,
// and more only add waking and waiting (the benchmark is slower at eight).
inline constexpr int kDefaultThreadCap = 4;
inline constexpr int kMaxThreads = 64;
int PipelineThreads();

// Work of one band that the workers may take, piece by piece.
class BandJob {
  public:
    virtual ~BandJob() = default;
    // Does one piece of work on worker `worker` (0 .. Count() - 1); false
    // when there is none to do now.
    virtual bool RunOne(int worker) = 0;
};

class BandWorkers {
  public:
    // Up to `count` workers, one of them started now; null when none (count
    // below 1, or no thread could be started). The job keeps them in its
    // pipeline memory; destroying them stops and joins them.
    static std::unique_ptr<BandWorkers> Start(int count);

    int Count() const { return static_cast<int>(threads_.size()); }
    // A band is done; `short`: its pipeline thread found itself doing much
    // of the workers' share. After two such bands in a row (a band's first
    // after a start is the workers' warm-up and does not count) one more
    // worker starts, up to the count asked for at the start. How many a band
    // needs depends on how much encoding each line of diffusion leaves (the
    // resolution, the ink, the page) and on the machine, so the bands
    // measure it instead of a guess, and workers that would only wait and
    // be woken are never started. Only between bands (no job running).
    void BandDone(bool bShort);

    // The workers take `job`'s work until Stop.
    void Run(BandJob* job);
    // Says that the job has new work, `pieces` pieces of it: as many
    // sleeping workers are woken, no more (each wake is a system call, and
    // one that finds nothing left to do only costs).
    void Notify(int pieces);
    // No worker takes the job's work any more once this returns.
    void Stop();

    ~BandWorkers();

  private:
    BandWorkers() = default;
    bool Launch(int count);
    int limit_ = 0;         // workers asked for
    int bandsAtCount_ = 0;  // bands done since the last worker started
    int shortBands_ = 0;    // of them, short of workers in a row
    void Loop(int worker);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    BandJob* job_ = nullptr;
    unsigned signal_ = 0;  // counts the notifications
    int active_ = 0;       // workers inside the job's RunOne
    int sleeping_ = 0;     // workers waiting for work
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qn
