/* Preloaded into the 32-bit wine processes that qemu-i386 runs: gives mmap with
 * MAP_FIXED_NOREPLACE the kernel's answer, which qemu-i386 7.2 does not give.
 *
 * Wine reserves the Windows address space at start with MAP_FIXED_NOREPLACE. qemu-i386 7.2 drops
 * the flag and maps the block elsewhere; wine keeps that block and halves its request, down to
 * 64 KiB, until the whole high half of the address space is spent in tens of thousands of calls,
 * a minute of start-up for every process. Here a block that cannot be had at the address asked
 * for is given back and the call fails with EEXIST, as on a kernel, so that wine reserves what
 * it would natively. Nothing else changes: every other mmap goes straight to the system.
 *
 * Built without the C library (no 32-bit one need be installed to build it); on x86-64 it builds
 * to an empty library, so that a 64-bit program that inherits the preload finds one of its own. */

#if defined(__i386__)

enum {
    kMapFixedNoReplace = 0x100000,
    kSysMunmap = 91,
    kSysMmap2 = 192,
    kEexist = 17,
    kEinval = 22,
    kPageShift = 12,
};

extern int* __errno_location(void);

/* A system call with up to six arguments; the sixth goes in ebp, which the compiler may not
 * name as an operand, so all six are read from memory. */
static long system_call(long number, long a, long b, long c, long d, long e, long f) {
    long arguments[6] = {a, b, c, d, e, f};
    long* pointer = arguments;
    long result;
    __asm__ volatile(
        "push %%ebp\n\t"
        "mov 20(%%ebx), %%ebp\n\t"
        "mov 16(%%ebx), %%edi\n\t"
        "mov 12(%%ebx), %%esi\n\t"
        "mov 8(%%ebx), %%edx\n\t"
        "mov 4(%%ebx), %%ecx\n\t"
        "mov 0(%%ebx), %%ebx\n\t"
        "int $0x80\n\t"
        "pop %%ebp"
        : "=a"(result), "+b"(pointer)
        : "0"(number)
        : "ecx", "edx", "esi", "edi", "memory");
    return result;
}

static void* failed(int error) {
    *__errno_location() = error;
    return (void*)-1;
}

static void* map(void* address, unsigned long length, int protection, int flags, int file,
                 unsigned long long offset) {
    if (offset & ((1u << kPageShift) - 1))
        return failed(kEinval);
    long result = system_call(kSysMmap2, (long)address, (long)length, protection,
                              flags & ~kMapFixedNoReplace, file, (long)(offset >> kPageShift));
    if ((unsigned long)result > -4096ul)
        return failed((int)-result);
    if ((flags & kMapFixedNoReplace) && (void*)result != address) {
        system_call(kSysMunmap, result, (long)length, 0, 0, 0, 0);
        return failed(kEexist);
    }
    return (void*)result;
}

void* mmap(void* address, unsigned long length, int protection, int flags, int file, long offset) {
    return map(address, length, protection, flags, file, (unsigned long long)(unsigned long)offset);
}

void* mmap64(void* address, unsigned long length, int protection, int flags, int file,
             long long offset) {
    return map(address, length, protection, flags, file, (unsigned long long)offset);
}

#endif
