/* Prints what Windows reads from a program's resources, as its properties
 * show them: the version and the texts of its version resource, the sizes
 * of its icon (and whether each is a bitmap or a PNG), and its manifest. For
 * the installer check; one "key=value" line each, in UTF-8.
 *   exeinfo.exe PROGRAM.exe
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The length of -1 includes the closing null, so text is terminated. A value that needs more than
   4096 bytes makes the conversion return 0 and prints as empty. */
static void print(const char *key, const wchar_t *value)
{
    char text[4096];
    const int size = WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, NULL, NULL);
    printf("%s=%s\n", key, size > 0 ? text : "");
}

/* Takes the path, not the loaded module, because the version calls open the file themselves. The
   pointers VerQueryValueW hands out lie inside data, so it is freed only after the last use. */
static void printVersion(const wchar_t *program)
{
    static const char *const names[] = {"CompanyName",  "FileDescription", "FileVersion",
                                        "InternalName", "LegalCopyright",  "OriginalFilename",
                                        "ProductName",  "ProductVersion"};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    void *data = size ? malloc(size) : NULL;
    if (!data || !GetFileVersionInfoW(program, 0, size, data)) {
        printf("version=none\n");
        free(data);
        return;
    }
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    /* Each DWORD packs two numbers: 0x00010002 and 0x00030004 print as 1.2.3.4. */
    if (VerQueryValueW(data, L"\\", (void **)&fixed, &length) && fixed)
        printf("version=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
               LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
               LOWORD(fixed->dwFileVersionLS));
    WORD *translation = NULL;
    /* One translation is two WORDs, language and code page, hence at least 4 bytes. Only the first
       is used. */
    if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", (void **)&translation, &length) ||
        length < 4) {
        printf("translation=none\n");
        free(data);
        return;
    }
    printf("translation=%04x%04x\n", translation[0], translation[1]);
    for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
        wchar_t key[128];
        /* The words 0x0409 and 0x04b0 give the key \StringFileInfo\040904b0\ProductName. The names
           are narrow strings, so the wide format needs %hs. A text that is not there prints no
           line. */
        swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%hs", translation[0], translation[1],
                 names[i]);
        wchar_t *value = NULL;
        if (VerQueryValueW(data, key, (void **)&value, &length) && value)
            print(names[i], value);
    }
    free(data);
}

#pragma pack(push, 2)
/* Packed to 14 bytes, as the resource stores it; default alignment would pad it to 16 and misplace
   each entry after the first. */
typedef struct {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
} IconEntry;
/* The array is declared with one entry but stands for count of them, starting right after the 6
   byte header. */
typedef struct {
    WORD reserved, type, count;
    IconEntry entries[1];
} IconGroup;
#pragma pack(pop)

static void printIcons(HMODULE module)
{
    HRSRC found = FindResourceW(module, L"IDI_ICON1", (LPCWSTR)RT_GROUP_ICON);
    const IconGroup *group = found ? LockResource(LoadResource(module, found)) : NULL;
    if (!group) {
        printf("icon=none\n");
        return;
    }
    for (WORD i = 0; i < group->count; ++i) {
        const IconEntry *entry = &group->entries[i];
        HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(entry->id), (LPCWSTR)RT_ICON);
        const unsigned char *bytes = image ? LockResource(LoadResource(module, image)) : NULL;
        const int png = bytes && memcmp(bytes, "\x89PNG", 4) == 0;
        /* A byte cannot hold 256, so a width of 0 stands for it. */
        printf("icon=%d %d-bit %s\n", entry->width ? entry->width : 256, entry->bitCount,
               bytes ? (png ? "png" : "bitmap") : "missing");
    }
}

static void printManifest(HMODULE module)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), (LPCWSTR)RT_MANIFEST);
    const char *text = found ? LockResource(LoadResource(module, found)) : NULL;
    if (!text) {
        printf("manifest=none\n");
        return;
    }
    const DWORD size = SizeofResource(module, found);
    printf("manifest=");
    /* The resource has no closing null, so its size ends the loop. Line breaks become spaces to
       keep the output on one line. */
    for (DWORD i = 0; i < size; ++i)
        putchar(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
    putchar('\n');
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: exeinfo PROGRAM.exe\n");
        return 2;
    }
    /* Loaded as data: the resources can be read without running the program's code. */
    HMODULE module =
        LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        fprintf(stderr, "exeinfo: cannot read %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    printVersion(argv[1]);
    printIcons(module);
    printManifest(module);
    FreeLibrary(module);
    return 0;
}
