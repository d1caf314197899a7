#pragma once

// The supervisor (and local worker) of the reply targets: a thread of the
// target listening on 127.0.0.1, one for the whole process, that answers the
// connections of one execution with the replies the input holds. The client
// is set up once to talk to it only: scratch configuration and private
// folders, every port on the peer, no real waits, a clock that stands still
// and no process exit.
//
// The input of a reply target: one byte of choices (the top bit sends the
// replies as raw bytes; without it each goes as a well-formed frame around
// its bytes), then the replies, separated by kReplySeparator. The n-th
// connection of an execution gets the n-th reply; connections past the last
// get a closing reply (tag 1, no content) that ends every retry loop.
//
// Nothing leaves the loopback address: the target's connect, sendto,
// sendmsg and getaddrinfo refuse every other address and name.

#include <cstddef>
#include <cstdint>

namespace ztfuzz {

constexpr const char* kReplySeparator = "|next|";
constexpr uint8_t kRawReplies = 0x80;

// Starts the peer and sets up the client (once), gives this execution's
// replies to the peer and puts the client's state back to its start; the
// choices byte, without the raw bit, comes back.
uint8_t serveReplies(const uint8_t* data, size_t size);

}  // namespace ztfuzz
