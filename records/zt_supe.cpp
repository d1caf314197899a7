#include "records/zt_supe.h"

void ZtWipedString::assign(const ZtString& other) {
  if (this == &other) return;
  // The old secret goes entirely, also the tail a shorter one would leave.
  if (capacity() > 0) ztSecureZero(const_cast<char*>(c_str()), static_cast<size_t>(capacity()));
  // Only the bytes come across; the flag stays set.
  if (other.length() > 0) {
    setBytes(other.c_str(), other.length());
  } else {
    clear();
  }
}
