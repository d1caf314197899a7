#pragma once

#include <string>

// The logon user of this process (the effective user). When the user database
// has no entry for it, or the name is 256 characters or longer, the result is
// the effective user id in decimal, so that callers always get a name.
std::string ztLogonUserName();

// The home folder of the effective user: $HOME when set, else the user
// database's entry; empty when neither gives one.
std::string ztUserHome();
