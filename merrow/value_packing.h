// Conversion between the caller's value buffers and the wire form of coil
// and register data. Pure functions.
#pragma once

namespace merrow {

// Packs n one-byte bit values of buffer in place: element i becomes bit
// (i mod 8) of byte (i div 8), the first element the least significant bit.
// Only the first (n + 7) / 8 bytes change. Each byte is shifted, not tested,
// so a value other than 0 or 1 also sets the bits above its own.
void PackCoilBits(unsigned char* buffer, int n);

// Moves the data of a function 1 or 3 answer (the whole frame, received
// bytes of it) into out: for function 1, n bytes of 0 or 1; for function 3,
// at most n native 16-bit words, one per two data bytes the answer's byte
// count announces. Bytes the answer announced but did not bring count as 0,
// so nothing beyond the received bytes is ever read. An answer whose function
// code is not the requested one (an exception answer, or a peer answering a
// coil read with registers, which would need twice the room the caller gave)
// leaves out untouched. Returns the byte count of the answer.
int UnpackReadData(int n, int requestedFunction, const unsigned char* response, int received, void* out);

} // namespace merrow
