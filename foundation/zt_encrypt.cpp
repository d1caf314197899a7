#include "foundation/zt_encrypt.h"

#include <mutex>
#include <utility>

const char kZtDefaultKeyModulus[] = "ee0521522fc92e6f2f6e32289466bd786db75a070ffd928cc16dfa5d6f79cf9b";
const char kZtDefaultKeyExponent[] = "00010001";

namespace {

constexpr int kBlockBytes = 16;

// A byte goes into its block's digits the way a signed char printed with
// "%.2x" looks: 0x00..0x7f as two digits, 0x80..0xff as eight, "ffffff" and
// the byte's two. The supervisor reads the blocks in this form.
void appendBlockByte(ZtString& digits, unsigned char b) {
  static const char kDigits[] = "0123456789abcdef";
  if (b >= 0x80) digits.append("ffffff");
  char pair[2] = {kDigits[b >> 4], kDigits[b & 15]};
  digits.appendBytes(pair, 2);
  ztSecureZero(pair, sizeof pair);
}

}  // namespace

bool ZtPublicKey::setKey(const ZtString& modulusHex, const ZtString& exponentHex, ZtString& error) {
  ZtBigInteger modulus;
  ZtBigInteger exponent;
  if (!modulus.fromHex(modulusHex) || modulus.magnitude().bitLength() > static_cast<uint64_t>(kMaxKeyBits)) {
    error = "key modulus is longer than 4096 bits";
    return false;
  }
  if (modulus.isZero()) {
    error = "key modulus is zero";
    return false;
  }
  if (modulus.magnitude().bit(0) == 0) {
    error = "key modulus is even";
    return false;
  }
  if (!exponent.fromHex(exponentHex) || exponent.magnitude().bitLength() > static_cast<uint64_t>(kMaxKeyBits)) {
    error = "key exponent is longer than 4096 bits";
    return false;
  }
  // Every block would become 1: nothing could be decoded.
  if (exponent.isZero()) {
    error = "key exponent is zero";
    return false;
  }
  modulus_ = std::move(modulus);
  exponent_ = std::move(exponent);
  return true;
}

ZtBigInteger ZtPublicKey::encryptBlock(const ZtBigInteger& block) const {
  ZtBigInteger c;
  ZtBigInteger::powMod(c, block, exponent_, modulus_);
  return c;
}

bool ZtPublicKey::encryptText(const ZtString& text, ZtString& cipher, ZtString& error) const {
  cipher.clear();
  if (!isSet()) {
    error = "no encryption key is set";
    return false;
  }
  const char* bytes = text.c_str();
  int64_t length = text.length();
  // Cipher blocks are padded to the modulus's width so that the reader can
  // cut them apart; a full-width block is unchanged.
  int64_t width = static_cast<int64_t>(modulus_.magnitude().count()) * 8;
  ZtString out;
  ZtString digits;
  digits.setWipe(true);
  digits.reserve(kBlockBytes * 8);
  ZtBigInteger m;
  for (int64_t start = 0; start < length; start += kBlockBytes) {
    digits.clear();
    for (int64_t i = start; i < start + kBlockBytes; ++i) {
      if (i < length) {
        appendBlockByte(digits, static_cast<unsigned char>(bytes[i]));
      } else {
        digits.append("00");
      }
    }
    // At most 128 digits: always within fromHex's bound.
    m.fromHex(digits);
    // High bytes widen the block; once it reaches the modulus the supervisor
    // would read back another text, and the user would be locked out.
    if (m.compare(modulus_) >= 0) {
      error =
          "text cannot be encrypted with this key: a 16-byte block of it reads as a number not below the "
          "key's modulus (too many bytes of 0x80 or above)";
      return false;
    }
    ZtString block = encryptBlock(m).toHex();
    for (int64_t pad = block.length(); pad < width; ++pad) out.appendChar('0');
    out += block;
  }
  cipher = std::move(out);
  return true;
}

namespace {

std::mutex& passwordKeyMutex() {
  static std::mutex m;
  return m;
}

ZtPublicKey& passwordKeyLocked() {
  static ZtPublicKey key = [] {
    ZtPublicKey k;
    ZtString error;
    k.setKey(kZtDefaultKeyModulus, kZtDefaultKeyExponent, error);
    return k;
  }();
  return key;
}

}  // namespace

bool ztSetPasswordKey(const ZtString& modulusHex, const ZtString& exponentHex, ZtString& error) {
  std::lock_guard<std::mutex> lock(passwordKeyMutex());
  ZtPublicKey candidate;
  if (!candidate.setKey(modulusHex, exponentHex, error)) return false;
  passwordKeyLocked() = candidate;
  return true;
}

ZtPublicKey ztPasswordKey() {
  std::lock_guard<std::mutex> lock(passwordKeyMutex());
  return passwordKeyLocked();
}
