#pragma once

#include "foundation/zt_pack.h"

// A new, default record for a type id received on the wire, owned by the
// caller (deleted through ZtPack); null for an id that is not creatable.
ZtPack* createPackObject(int typeId);
