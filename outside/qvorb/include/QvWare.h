#pragma once

// Naming globals of the job server's CORBA world: every service is bound
// as {QV_WARE_DEFAULT_CONTEXT, "my_context"}/{service name, "Object"} in
// the naming service that the ORB's initial reference
// QV_WARE_DEFAULT_NAME_SERVICE names.

inline constexpr const char* QV_WARE_DEFAULT_NAME_SERVICE = "NameService";
inline constexpr const char* QV_WARE_DEFAULT_CONTEXT = "QvWare";
