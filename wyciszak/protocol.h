/// @file
/// The protocol layer in one header, for C11 as for C++17: the records, the request codes and
/// the host's interface, a table of __stdcall function pointers, with the names C++ gives them
/// (Request, ChatMessage, HostApi, HostApiTable, ...) and the same checks of their layout. In
/// C only the declarations are there: the records' builders, the support operations on a
/// HostApi and the conversions of parameter words are C++'s.
#pragma once

#include "wyciszak/protocol/callconv.h"
#include "wyciszak/protocol/cell_records.h"
#include "wyciszak/protocol/chat_message.h"
#include "wyciszak/protocol/host_api.h"
#include "wyciszak/protocol/item_records.h"
#include "wyciszak/protocol/item_ref.h"
#include "wyciszak/protocol/requests.h"
