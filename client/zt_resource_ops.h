#pragma once

#include "foundation/zt_string.h"

class ZtHostnameList;
class ZtOrder;
class ZtResourceList;
class ZtStringList;

// The farm's countable resources and single workers: the supervisor's global
// resources, resource and property settings of a worker (administrators
// only), and worker locks.

bool ztupdateresource(ZtResourceList& list);
// Moves the supervisor's resources to the end of list.
bool ztgetresources(ZtResourceList& list);
// Resource and property declarations ("host.gpu=4, global.seats=3/10") for a
// worker; refused without sending when the current user is no administrator.
bool ztsendworkerresources(const ZtString& resources, const ZtString& host);
bool ztsendworkerproperties(const ZtString& properties, const ZtString& host);
bool ztupdateworkerresources(const ZtString& host, const ZtString& resources);
bool ztupdateworkerproperties(const ZtString& host, const ZtString& properties);
// Deletes a worker's resources or properties by name.
bool ztdeleteworkerresources(const ZtString& host, ZtStringList& names);
bool ztdeleteworkerproperties(const ZtString& host, ZtStringList& names);
// Locks or unlocks the workers the order's filters select; their names move
// into hosts.
bool ztworkerlock(ZtOrder& order, ZtHostnameList& hosts);
