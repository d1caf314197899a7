#pragma once

#include "foundation/zt_string.h"

class ZtAccessList;
class ZtStringList;

// The supervisor's user registry: permissions, administrators and passwords.
// Passwords travel encrypted with the password key (ztSetPasswordKey, or the
// key that zt.conf names); the plain text is never logged or kept.

// Moves every user's permission record into list (after what it holds).
bool ztgetusers(ZtAccessList& list);
// True when the supervisor names the user an administrator.
bool ztisadmin(const ZtString& user);
// Changes the users' permissions; an empty user list sends nothing and fails.
bool ztmanageuser(const ZtString& method, int value, const ZtStringList& users);
// The same within a group.
bool ztmanagegroup(const ZtString& method, int value, const ZtString& group, const ZtStringList& users);
// Whether the supervisor has a password for the sender.
bool ztcheckpassword();
// Registers a password; an empty user or domain is the logon user's. Fails
// without sending when the password cannot be encrypted.
bool ztupdatepassword(const ZtString& user, const ZtString& domain, const ZtString& password);
// The password's cipher text in hexadecimal (its buffers wiped when given
// up); false and an empty text when the key refuses it.
bool ztencryptpassword(ZtString& out, const ZtString& password);
