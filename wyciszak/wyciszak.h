/// @file
/// The whole support library in one header, and the kit's version. In C it brings what C
/// reads: the protocol layer (wyciszak/protocol.h) and the free functions of the log, send,
/// cells, items and host-link headers.
#pragma once

// The project's one version (wyciszak/plugin/version.h), the kit's too.
#include "wyciszak/plugin/version.h"

/// The kit's version, the four numbers as text.
#define WYCISZAK_VERSION WYC_VERSION_TEXT
/// The version's first number.
#define WYCISZAK_VERSION_MAJOR WYC_VERSION_MAJOR
/// The version's second number.
#define WYCISZAK_VERSION_MINOR WYC_VERSION_MINOR
/// The version's third number.
#define WYCISZAK_VERSION_PATCH WYC_VERSION_PATCH
/// The version's fourth number.
#define WYCISZAK_VERSION_BUILD WYC_VERSION_BUILD

#include "wyciszak/protocol.h"
#include "wyciszak/support/cells.h"
#include "wyciszak/support/host_link.h"
#include "wyciszak/support/items.h"
#include "wyciszak/support/log.h"
#include "wyciszak/support/send.h"

#ifdef __cplusplus
#include "wyciszak/support/ext_param.h"
#include "wyciszak/support/format.h"
#include "wyciszak/support/item_fields.h"
#include "wyciszak/support/thread_wait.h"
#endif
