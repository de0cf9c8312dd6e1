#include "platform/automation/answer_reason.hpp"

namespace wcv {

namespace {
std::string& reasonOfThisThread() noexcept {
    thread_local std::string reason;
    return reason;
}
} // namespace

void clearAnswerReason() noexcept { reasonOfThisThread().clear(); }

void noteAnswerReason(std::string_view text) noexcept {
    std::string& reason = reasonOfThisThread();
    if (!reason.empty() || text.empty()) return;
    try {
        reason.assign(text);
    } catch (...) {
        // Without memory for the reason the answer goes without it.
    }
}

const std::string& answerReason() noexcept { return reasonOfThisThread(); }

} // namespace wcv
