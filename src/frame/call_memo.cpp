#include "frame/call_memo.hpp"

namespace wcv::frame {

namespace {
thread_local CallMemo* tMemo = nullptr;
} // namespace

CallMemo* callMemo() noexcept { return tMemo; }

CallMemoScope::CallMemoScope() {
    if (!tMemo) {
        tMemo = &memo_;
        owner_ = true;
    }
}

CallMemoScope::~CallMemoScope() {
    if (owner_) tMemo = nullptr;
}

} // namespace wcv::frame
