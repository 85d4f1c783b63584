// The program's picture decoder is made once per process and outlives every test in it, while a main
// form hands it reduced copies kept in the cache folder of the form's test. Held by a test that starts
// a main form, declared after its sandbox: the test starts with no copies, as a program does, so the
// copies its form makes are in its own cache folder; they are given back while the sandbox is still
// there, with the decoded pictures of its files.
#pragma once

#include <memory>

#include "platform/image/imagepool.h"

namespace testsupport {

class FreshDecodePool {
  public:
    FreshDecodePool() : before_(SharedDecodePool().ReducedCopies()) {
        SharedDecodePool().SetReducedCopies(nullptr);
    }
    ~FreshDecodePool() {
        SharedDecodePool().SetReducedCopies(before_);
        SharedDecodePool().Cache().Clear();
    }
    FreshDecodePool(const FreshDecodePool &) = delete;
    FreshDecodePool &operator=(const FreshDecodePool &) = delete;

  private:
    std::shared_ptr<NyReducedCopies> before_;
};

} // namespace testsupport
