#include "frame/call_state.hpp"

#include <utility>

namespace wcv::frame {

void CallState::clearSettings() {
    CallState fresh;
    fresh.gMsgErro = std::move(gMsgErro);
    fresh.gErroNumero = gErroNumero;
    fresh.gErroDescricao = std::move(gErroDescricao);
    *this = std::move(fresh);
}

void CallState::adopt(const CallState& loaded) {
    CallState fresh = loaded;
    fresh.gMsgErro = std::move(gMsgErro);
    fresh.gErroNumero = gErroNumero;
    fresh.gErroDescricao = std::move(gErroDescricao);
    *this = std::move(fresh);
}

CallState& callState() {
    thread_local CallState state;
    return state;
}

} // namespace wcv::frame
