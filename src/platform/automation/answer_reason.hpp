// Why the call in progress on this thread answers as it does, where its
// answer cannot say it: a call whose set-up was refused (the result keeps the
// fixed -100 text) or a method that answers an empty text or nothing and puts
// its reason only in the activity log. The C entry writes it beside the
// result as the member "reason"; the result itself stays as the method made it.
#pragma once

#include <string>
#include <string_view>

namespace wcv {

// Forgets the reason of an earlier call on this thread.
void clearAnswerReason() noexcept;
// Notes why the call answers as it does; the first reason noted in a call
// holds (a later one is a consequence of it). Never raises.
void noteAnswerReason(std::string_view text) noexcept;
// The reason noted since the last clearAnswerReason(); empty when none.
const std::string& answerReason() noexcept;

} // namespace wcv
