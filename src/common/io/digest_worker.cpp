#include "common/io/digest_worker.hpp"

namespace bm::hash {

DigestWorker::DigestWorker(Digest& digest) : blocks_([&digest](std::string_view& block) { digest.update(block); }) {
  (void)blocks_.start();
}

}  // namespace bm::hash
