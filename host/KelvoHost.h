/* The host object and the stream interface as the plug-in sees them: plain C-compatible
 * declarations, shared by the plug-in and by every test host. Every operation receives its
 * own object as its first argument; every call into the host passes the plug-in's host tag
 * next. Nothing else about the calling convention is assumed. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KELVO_STATIC_ASSERT(Condition, Message) static_assert(Condition, Message)
extern "C" {
#else
#define KELVO_STATIC_ASSERT(Condition, Message) _Static_assert(Condition, Message)
#endif

/* The tag the host hands to CreatePlugInstance and gets back with every call. */
typedef intptr_t TKelvoHostTag;

typedef struct TKelvoHost TKelvoHost;

/* Called on the host's user-interface thread, or from inside the plug-in's own slots that
 * the host called; the plug-in takes no lock around them. */
typedef struct TKelvoHostSlots {
  /* General request; what the answer means depends on ID (see KelvoHostMessage). Text the
   * host returns stays the host's and must stay valid until the next call. */
  intptr_t (*Message)(TKelvoHost* Self, TKelvoHostTag Tag, int32_t ID, int32_t Index, intptr_t Value);
  /* A parameter was changed from the editor, before the plug-in applies the change. */
  void (*ParamChanged)(TKelvoHost* Self, TKelvoHostTag Tag, int32_t Index, int32_t Value);
  /* Hint or status text, NUL-terminated UTF-8, valid only during the call. */
  void (*ShowHint)(TKelvoHost* Self, TKelvoHostTag Tag, const char* Text);
} TKelvoHostSlots;

/* The host object; the host owns it and keeps it alive while any instance exists. */
struct TKelvoHost {
  const TKelvoHostSlots* Slots;
  void* HostReserved;
  /* The host's application window: a native window handle. */
  void* AppWindow;
};

KELVO_STATIC_ASSERT(offsetof(TKelvoHost, Slots) == 0, "host slot table at byte 0");
KELVO_STATIC_ASSERT(offsetof(TKelvoHost, AppWindow) == 16, "application window at byte 16");
KELVO_STATIC_ASSERT(sizeof(TKelvoHostSlots) == 3 * sizeof(void*), "three host slots");
KELVO_STATIC_ASSERT(sizeof(void*) == 8, "the interface is the 64-bit one");

/* The codes of the host's Message slot that the plug-in sends. */
enum KelvoHostMessage {
  hmEditorItemChosen = 0, /* Index: parameter, Value: the chosen item's number */
  hmHello = 13,           /* first step of construction; the answer is ignored */
  hmParamMenuItem = 18,   /* Index: parameter, Value: item number; answer: TKelvoHostMenuItem* or 0 */
  hmStatusText = 22,      /* Value: NUL-terminated UTF-8 progress or status text */
  hmHostInfo = 29,        /* answer: NUL-terminated UTF-8 text, copied by the plug-in */
  hmCreated = 33,         /* last step of construction, Value 1 */
  hmMainWindow = 46,      /* answer: the native handle of the host's main window */
  hmIdle = 59,            /* the plug-in's user-interface thread became idle */
  hmPathManager = 71,     /* answer: the host's path manager, kept but never called */
  hmSideInputs = 72,      /* side input and output registration; never sent by Poise */
  hmSideOutputs = 73
};

/* An item the host adds to a parameter's popup menu; the host owns it. */
typedef struct TKelvoHostMenuItem {
  const char* Caption; /* NUL-terminated UTF-8, or null for an empty caption */
  uint32_t Flags;      /* bit 0: disabled, bit 1: checked */
} TKelvoHostMenuItem;

KELVO_STATIC_ASSERT(offsetof(TKelvoHostMenuItem, Flags) == 8, "menu item flags at byte 8");

/* The usual COM stream; the plug-in calls only Read and Write. A return of 0 means success. */
typedef struct TKelvoStream TKelvoStream;
typedef struct TKelvoStreamSlots {
  int32_t (*QueryInterface)(TKelvoStream* Self, const void* InterfaceID, void** Object);
  uint32_t (*AddRef)(TKelvoStream* Self);
  uint32_t (*Release)(TKelvoStream* Self);
  /* Count: optional, receives the bytes actually read. */
  int32_t (*Read)(TKelvoStream* Self, void* Buffer, uint32_t Bytes, uint32_t* Count);
  /* Count: optional, receives the bytes actually written. */
  int32_t (*Write)(TKelvoStream* Self, const void* Buffer, uint32_t Bytes, uint32_t* Count);
  int32_t (*Seek)(TKelvoStream* Self, int64_t Move, uint32_t Origin, uint64_t* NewPosition);
  int32_t (*SetSize)(TKelvoStream* Self, uint64_t NewSize);
  int32_t (*CopyTo)(TKelvoStream* Self, TKelvoStream* Target, uint64_t Bytes, uint64_t* Read, uint64_t* Written);
  int32_t (*Commit)(TKelvoStream* Self, uint32_t Flags);
  int32_t (*Revert)(TKelvoStream* Self);
  int32_t (*LockRegion)(TKelvoStream* Self, uint64_t Offset, uint64_t Bytes, uint32_t LockType);
  int32_t (*UnlockRegion)(TKelvoStream* Self, uint64_t Offset, uint64_t Bytes, uint32_t LockType);
  int32_t (*Stat)(TKelvoStream* Self, void* StatRecord, uint32_t Flags);
  int32_t (*Clone)(TKelvoStream* Self, TKelvoStream** Copy);
} TKelvoStreamSlots;

struct TKelvoStream {
  const TKelvoStreamSlots* Slots;
};

KELVO_STATIC_ASSERT(offsetof(TKelvoStreamSlots, Read) == 24, "Read is the stream's fourth slot");
KELVO_STATIC_ASSERT(offsetof(TKelvoStreamSlots, Write) == 32, "Write is the stream's fifth slot");
KELVO_STATIC_ASSERT(sizeof(TKelvoStreamSlots) == 14 * sizeof(void*), "fourteen stream slots");

#ifdef __cplusplus
}
#endif
