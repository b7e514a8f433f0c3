// The exact double value of a big-endian IEEE-754 single.
#ifndef DECODER_DECODE_SINGLE_H
#define DECODER_DECODE_SINGLE_H

// Reads bytes[0..3] one at a time, bytes[0] the most significant; no
// alignment is assumed. Every finite single comes out exact, zeros and
// infinities keep their sign, and a signalling NaN comes out quiet.
double decodeBigEndianSingle(const unsigned char *bytes);

#endif
