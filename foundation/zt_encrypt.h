#pragma once

#include "foundation/zt_bignum.h"
#include "foundation/zt_string.h"

// The public half of an RSA key, used to send texts (passwords) that only the
// supervisor, which holds the private half, can read. The text is cut into
// 16-byte blocks and each block number m becomes m^e mod n, written in
// hexadecimal; the supervisor parses exactly this form.
class ZtPublicKey {
 public:
  // Keys longer than this are refused: the key texts come from configuration.
  static constexpr int kMaxKeyBits = 4096;

  // No key: modulus and exponent zero; encryption refuses until one is set.
  ZtPublicKey() = default;

  // Takes the modulus and exponent from hexadecimal texts. A modulus that is
  // zero, even or too long, or an exponent that is zero or too long, is
  // refused with the reason in error and leaves the key as it was.
  bool setKey(const ZtString& modulusHex, const ZtString& exponentHex, ZtString& error);

  const ZtBigInteger& modulus() const { return modulus_; }
  const ZtBigInteger& exponent() const { return exponent_; }
  bool isSet() const { return !modulus_.isZero(); }

  // block^e mod n. Throws std::invalid_argument when no key is set.
  ZtBigInteger encryptBlock(const ZtBigInteger& block) const;

  // The text's cipher in hexadecimal, every block as wide as the modulus;
  // the empty text gives the empty cipher. Refuses (false, cipher empty, the
  // reason in error) when no key is set or when a block reads as a number not
  // below the modulus, which the supervisor could not decode. Nothing of the
  // text is kept in freed memory or put into the error.
  [[nodiscard]] bool encryptText(const ZtString& text, ZtString& cipher, ZtString& error) const;

 private:
  ZtBigInteger modulus_;
  ZtBigInteger exponent_;
};

// The built-in public key that passwords are encrypted with until the
// configuration names another.
extern const char kZtDefaultKeyModulus[];
extern const char kZtDefaultKeyExponent[];

// The process-wide password key: the built-in one until replaced. The setter
// takes the configured modulus and exponent as hexadecimal texts; a refused
// key (see ZtPublicKey::setKey) keeps the current one. Thread-safe.
bool ztSetPasswordKey(const ZtString& modulusHex, const ZtString& exponentHex, ZtString& error);
ZtPublicKey ztPasswordKey();
