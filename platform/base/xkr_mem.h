// The module-ID memory interface the rest of the system allocates through: a module ID
// becomes a memory handle, and every block comes from the block engine (partition 0,
// the system partition "SYSPT", unless the API's partition settings say otherwise).
#pragma once

#include "vos_types.h"

using VosMid = uint32_t;

// The handle rule: the module ID with its halves swapped while the module-ID table is
// absent; with the table, the handle registered for the module number.
uint32_t VOS_ConverMIDTOHandle(VosMid mid);

void* VOS_Malloc(VosMid mid, uint32_t size);
void* VOS_Malloc32(VosMid mid);
void* VOS_Malloc64(VosMid mid);
void* VOS_Malloc128(VosMid mid);
void* VOS_Malloc256(VosMid mid);
void* VOS_Malloc512(VosMid mid);
void* VOS_Malloc1024(VosMid mid);
void* VOS_Malloc2048(VosMid mid);
void* VOS_Malloc4096(VosMid mid);
void* VOS_Malloc_F(VosMid mid, uint32_t size, const char* file, uint32_t line);
void* VOS_MallocMid_F(VosMid mid, uint32_t size, const char* file, uint32_t line);
void* VOS_MallocAlignN_F(VosMid mid, uint32_t size, uint32_t alignment, const char* file, uint32_t line);
void* VOS_MallocZero(VosMid mid, uint32_t unused, uint32_t size);
void* VOS_MallocZero_F(VosMid mid, uint32_t unused, uint32_t size, const char* file, uint32_t line);
void* VOS_MallocEx_F(VosMid mid, uint32_t unused, uint32_t size, const char* file, uint32_t line);
void* VOS_MallocAlt(VosMid mid, uint32_t unused, uint32_t size);
void* VOS_MallocAux(VosMid mid, uint32_t size);

// 0, 22, 0x2118272C (released already) or 0x21182733 (damaged block).
VosResult VOS_Free(void* block);
VosResult VOS_Free_F(void* block, const char* file, uint32_t line);
// Clears the caller's pointer when the release succeeds.
VosResult VOS_Free_X(void** ppBuf, uint32_t unused1, uint32_t unused2);
void* VOS_Realloc(void* old, uint32_t newSize);

VosResult VOS_GetHandleByMid(VosMid mid, uint32_t* pHandle);
VosResult VOS_GetMidByHandle(uint32_t handle, uint16_t* pusMid);
VosResult vosMemStatHandleGet(uint32_t value, uint32_t* pHandle);
VosResult vosMemMidBitMapCreate();
VosResult vosMemMidHooksReset();
