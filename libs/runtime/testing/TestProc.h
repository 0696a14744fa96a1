#pragma once
// A process whose body is a function, for tests.

#include <functional>
#include <utility>

#include "libs/runtime/CSPProc.h"

namespace qb::runtime::test {

class TestProc : public CSPProc {
public:
    explicit TestProc(std::function<void(TestProc&)> body) : body_(std::move(body)) {}
    void Run() override { body_(*this); }

private:
    std::function<void(TestProc&)> body_;
};

}  // namespace qb::runtime::test
