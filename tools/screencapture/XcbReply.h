/*
 * Gives each xcb reply, which its caller must free, an owner that frees it, and looks up atoms
 * with a blocking request.
 */
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace screencapture {

// xcb hands out replies allocated with malloc; this owns one.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XcbReply<Reply> takeReply(Reply* reply) {
    return XcbReply<Reply>(reply, &std::free);
}

inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto reply = takeReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    // A failed request gives XCB_ATOM_NONE.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace screencapture
