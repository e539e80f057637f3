// Results of the protocol message encoders and decoders. Decoders return the
// bytes used (above 0) or one of the negative codes; encoders return 0 or a
// negative code.
#pragma once

constexpr int kCFLOk = 0;
// Bad or incomplete message; an encoder that cannot build its message.
constexpr int kCFLFailed = -1;
// Framing-only decoders: the body is still shorter than a Content-Length
// below 8192.
constexpr int kCFLShortBody = -2;
// An encoder refused a caller's value that the wire cannot carry: a form
// text holding "&", CR or LF would add or replace pairs on the reading side.
constexpr int kCFLBadArgument = -3;
