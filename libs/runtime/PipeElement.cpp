/*
 * Gives each of N workers its own pair of channels and hands the opposite ends to one router,
 * which stands between the workers and the element's input and output, then runs them all as
 * parallel processes.
 */
#include "libs/runtime/PipeElement.h"

namespace qb::runtime {

PipeElement::PipeElement(PipePayload parameters, PipeIn inp, PipeOut outp, int threadsToSpawn)
    : PipeElement(std::move(parameters), inp, outp, threadsToSpawn, workerClass<PipeWorker>(), "PipeWorker") {}

PipeElement::PipeElement(PipePayload parameters, PipeIn inp, PipeOut outp, int threadsToSpawn,
                         WorkerFactory factory, std::string workerName)
    : numThreads_(threadsToSpawn > 0 ? threadsToSpawn : 1) {
    std::vector<PipeBundle> bundles;
    unsigned workerType = PipeWorker::kOrdinary;
    for (int i = 0; i < numThreads_; ++i) {
        auto toWorker = std::make_unique<PipeChannel>();
        auto fromWorker = std::make_unique<PipeChannel>();
        auto worker = factory(toWorker->reader(), fromWorker->writer());
        // The router gets a single type for all its workers, that of the last one made, so a
        // factory must not mix types.
        workerType = worker->workerType();
        bundles.push_back(PipeBundle{fromWorker->reader(), toWorker->writer()});
        workers_.push_back(std::move(worker));
        // Moving the unique_ptr leaves the channel object where it is, so the ends already handed
        // out stay valid as the vector grows.
        channels_.push_back(std::move(toWorker));
        channels_.push_back(std::move(fromWorker));
    }
    router_ = std::make_unique<PipeRouter>(std::move(parameters), inp, outp, std::move(bundles), workerType,
                                           std::move(workerName));
}

PipeElement::~PipeElement() = default;

void PipeElement::Run() {
    std::vector<CSPProc*> processes;
    for (auto& w : workers_) processes.push_back(w.get());
    processes.push_back(router_.get());
    PAR(processes, this);
}

}  // namespace qb::runtime
