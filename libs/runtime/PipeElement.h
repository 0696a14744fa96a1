#pragma once
// A pipe stage that does the same work on many frames in parallel: N worker processes and
// one router between the element's input and output, all run by the element's own process.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/runtime/PipeRouter.h"
#include "libs/runtime/PipeWorker.h"

namespace qb::runtime {

class PipeElement : public CSPProc {
public:
    using WorkerFactory = std::function<std::unique_ptr<PipeWorker>(PipeIn, PipeOut)>;

    template <class Worker>
    static WorkerFactory workerClass() {
        return [](PipeIn in, PipeOut out) { return std::make_unique<Worker>(in, out); };
    }

    // Base workers, which pass frames through unchanged.
    PipeElement(PipePayload parameters, PipeIn inp, PipeOut outp, int threadsToSpawn);
    // `threadsToSpawn` workers made by `factory` (one when the count is 0 or less).
    PipeElement(PipePayload parameters, PipeIn inp, PipeOut outp, int threadsToSpawn, WorkerFactory factory,
                std::string workerName);
    ~PipeElement() override;

    // Runs every worker and the router in parallel; returns when all have ended.
    void Run() override;

    int numThreads() const { return numThreads_; }
    PipeWorker& worker(int i) { return *workers_.at(i); }

private:
    int numThreads_;
    std::vector<std::unique_ptr<PipeChannel>> channels_;
    std::vector<std::unique_ptr<PipeWorker>> workers_;
    std::unique_ptr<PipeRouter> router_;
};

}  // namespace qb::runtime
