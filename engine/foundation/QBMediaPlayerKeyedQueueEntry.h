#pragma once
// Base of every element of a keyed queue: it yields its key and carries the insertion number
// the queue stamps on it to remember arrival order.

template <class K>
class QBMediaPlayerKeyedQueueEntry {
public:
    virtual ~QBMediaPlayerKeyedQueueEntry() = default;
    virtual K GetKey() const = 0;
    virtual void SetBigCounter(unsigned long long counter) { bigCounter_ = counter; }
    virtual unsigned long long GetBigCounter() const { return bigCounter_; }

private:
    unsigned long long bigCounter_ = 0;
};
