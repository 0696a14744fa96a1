#pragma once
// Splits a picture's rows into bands and works them on the process's task pool and the calling
// thread at once; returns when every band is done. Band work must not block. The caller works
// bands itself too, so it may be a task of the pool.

#include <functional>

namespace qb::platform {

// fn(first, end) for bands of rows [first, end) covering [0, rows).
void forEachRowBand(int rows, const std::function<void(int first, int end)>& fn);

}  // namespace qb::platform
