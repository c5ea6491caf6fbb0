/* The plug-in object as a host sees it: its layout, its slot table, the information
 * record, the parameter-access flags and the messages it answers. Plain C-compatible
 * declarations; the host reads the fields directly and calls the slots with the object
 * as first argument. */
#pragma once

#include "host/KelvoHost.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fields packed: the first pointer lies at byte 4. One static record per plug-in class;
 * it outlives every instance. */
#pragma pack(push, 1)
typedef struct TPlugInfo {
  int32_t Version;
  const char* LongName;  /* NUL-terminated 8-bit text */
  const char* ShortName;
  int32_t InfoFlags;     /* meaning belongs to the host */
  int32_t ParamCount;
  int32_t Reserved[8];   /* zero */
} TPlugInfo;
#pragma pack(pop)

KELVO_STATIC_ASSERT(offsetof(TPlugInfo, LongName) == 4, "long name at byte 4");
KELVO_STATIC_ASSERT(offsetof(TPlugInfo, ShortName) == 12, "short name at byte 12");
KELVO_STATIC_ASSERT(offsetof(TPlugInfo, InfoFlags) == 20, "flags at byte 20");
KELVO_STATIC_ASSERT(offsetof(TPlugInfo, ParamCount) == 24, "parameter count at byte 24");
KELVO_STATIC_ASSERT(offsetof(TPlugInfo, Reserved) == 28, "zero fields from byte 28");

typedef struct TKelvoPlugObject TKelvoPlugObject;

/* Slots not used by this kind of plug-in; calling one does nothing. */
typedef void (*TKelvoUnusedSlot)(TKelvoPlugObject* Self);

/* Slot 0 and slots 1-7 are called by the host; unless said otherwise on its user-interface
 * thread. Integers are 32-bit signed. No slot lets an exception out; one that fails inside
 * answers 0. */
typedef struct TKelvoPlugSlots {
  /* Frees the object; the pointer is invalid afterwards. */
  void (*Dispose)(TKelvoPlugObject* Self);
  /* See KelvoPlugMessage; unknown codes answer 0. */
  intptr_t (*HostMessage)(TKelvoPlugObject* Self, int32_t ID, int32_t Index, intptr_t Value);
  void (*IdleHook)(TKelvoPlugObject* Self);
  /* Saves into or loads from Stream during the call; does not keep it. */
  void (*StreamState)(TKelvoPlugObject* Self, TKelvoStream* Stream, bool Save);
  /* Section 0: the name of parameter Index, NUL-terminated, into Buffer (room for the
   * longest name is the host's to give). */
  void (*DescribeText)(TKelvoPlugObject* Self, int32_t Section, int32_t Index, intptr_t Value, char* Buffer);
  int32_t (*HostEvent)(TKelvoPlugObject* Self, int32_t EventID, int32_t EventValue);
  /* Flags: KelvoParamAccessFlags; answers the (converted or read) value. */
  int32_t (*ParamAccess)(TKelvoPlugObject* Self, int32_t Index, int32_t Value, int32_t Flags);
  /* Audio thread. Length interleaved stereo frames of 32-bit floats; the host owns both
   * buffers, which may be the same. Never allocates, never locks. */
  void (*RenderEffect)(TKelvoPlugObject* Self, const float* Source, float* Dest, int32_t Length);
  TKelvoUnusedSlot Unused[12]; /* slots 8-19 */
} TKelvoPlugSlots;

KELVO_STATIC_ASSERT(offsetof(TKelvoPlugSlots, RenderEffect) == 7 * 8, "RenderEffect is slot 7");
KELVO_STATIC_ASSERT(sizeof(TKelvoPlugSlots) == 20 * 8, "twenty host-visible slots");

/* 176 bytes without gaps; the plug-in's own fields follow it in memory. */
struct TKelvoPlugObject {
  const TKelvoPlugSlots* Slots;
  TKelvoHostTag HostTag;
  const TPlugInfo* Info;
  void* EditorHandle;      /* native window of the editor panel once shown or hidden, else 0 */
  uint8_t Reserved[136];   /* zero; neither read nor written by the plug-in */
  TKelvoHost* Host;
};

KELVO_STATIC_ASSERT(offsetof(TKelvoPlugObject, Slots) == 0, "slot table at byte 0");
KELVO_STATIC_ASSERT(offsetof(TKelvoPlugObject, HostTag) == 8, "host tag at byte 8");
KELVO_STATIC_ASSERT(offsetof(TKelvoPlugObject, Info) == 16, "information record at byte 16");
KELVO_STATIC_ASSERT(offsetof(TKelvoPlugObject, EditorHandle) == 24, "editor handle at byte 24");
KELVO_STATIC_ASSERT(offsetof(TKelvoPlugObject, Reserved) == 32, "untouched fields from byte 32");
KELVO_STATIC_ASSERT(offsetof(TKelvoPlugObject, Host) == 168, "host object at byte 168");
KELVO_STATIC_ASSERT(sizeof(TKelvoPlugObject) == 176, "the object is 176 bytes");

/* The exported entry point, on the host's user-interface thread: Host stays the host's; the
 * answer is freed by its Dispose slot, and is null when the instance could not be made. */
typedef TKelvoPlugObject* (*TCreatePlugInstance)(TKelvoHost* Host, TKelvoHostTag Tag);
#define KELVO_ENTRY_POINT "CreatePlugInstance"

/* The Flags of ParamAccess; other bits are ignored. */
enum KelvoParamAccessFlags {
  paSet = 0x01,
  paGet = 0x02,          /* only without paSet */
  paShowHint = 0x04,
  paUpdateControl = 0x10,
  paNormalized = 0x20    /* Value in 1/65536 steps of the control's range */
};

/* The codes of HostMessage that the plug-in answers. */
enum KelvoPlugMessage {
  pmEditor = 0,       /* Value: native parent window, or 0 to take the editor back */
  pmReset = 2,        /* clear the audio state */
  pmSampleRate = 4,   /* Value: the sample rate in Hz */
  pmMenuKey = 23,     /* Index: key or control code, Value > 0: pressed; answers 1 when used */
  pmEditorImage = 35  /* Value: the editor image record to paint into */
};

/* The picture of the editor that message 35 asks for. The host owns the record and the
 * pixels and sets Width to 0; the plug-in writes Width and Height (at most the maxima) and
 * fills Height rows of exactly 3 x Width bytes (blue, green, red), the bottom row first. */
typedef struct TKelvoEditorImage {
  uint8_t* Pixels;
  int32_t MaxWidth;
  int32_t MaxHeight;
  int32_t Reserved;
  int32_t Width;
  int32_t Height;
} TKelvoEditorImage;

KELVO_STATIC_ASSERT(offsetof(TKelvoEditorImage, MaxWidth) == 8, "maximum width at byte 8");
KELVO_STATIC_ASSERT(offsetof(TKelvoEditorImage, MaxHeight) == 12, "maximum height at byte 12");
KELVO_STATIC_ASSERT(offsetof(TKelvoEditorImage, Width) == 20, "width at byte 20");
KELVO_STATIC_ASSERT(offsetof(TKelvoEditorImage, Height) == 24, "height at byte 24");

#ifdef __cplusplus
}
#endif
