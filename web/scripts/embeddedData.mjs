// The stored form of Tavro's embedded data: a gzip stream scrambled byte by
// byte with an xorshift64* keystream seeded by key1 XOR key2. The program's
// decoder (processor/EmbeddedData.cpp) undoes it; XOR makes both directions
// the same operation.
import { gunzipSync, gzipSync } from 'node:zlib';

const mask64 = (1n << 64n) - 1n;
const multiplier = 0x2545f4914f6cdd1dn;

export function applyKeystream(bytes, key1, key2) {
  const out = Uint8Array.from(bytes);
  let x = (key1 ^ key2) & mask64;
  for (let i = 0; i < out.length; ++i) {
    x ^= (x << 13n) & mask64;
    x ^= x >> 7n;
    x ^= (x << 17n) & mask64;
    out[i] ^= Number(((x * multiplier) & mask64) >> 56n);
  }
  return out;
}

export function encodeEmbedded(bytes, key1, key2) {
  return applyKeystream(gzipSync(bytes, { level: 9 }), key1, key2);
}

export function decodeEmbedded(stored, key1, key2) {
  return gunzipSync(applyKeystream(stored, key1, key2));
}
