/* Prints what Windows reads from a shortcut (.lnk), as its properties show
 * it: the program it starts, its working folder and its description, which
 * the Start menu's search reads too. For the installer check; one
 * "key=value" line each, in UTF-8.
 *   linkinfo.exe SHORTCUT.lnk
 */
#define COBJMACROS
#include <windows.h>

#include <shobjidl.h>

#include <stdio.h>

static void print(const char *key, const wchar_t *value)
{
    char text[4096];
    const int size = WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, NULL, NULL);
    printf("%s=%s\n", key, size > 0 ? text : "");
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: linkinfo.exe SHORTCUT.lnk\n");
        return 2;
    }
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW,
                                (void **)&link)) ||
        FAILED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void **)&file)) ||
        FAILED(IPersistFile_Load(file, argv[1], STGM_READ))) {
        fprintf(stderr, "linkinfo: cannot read %ls\n", argv[1]);
        return 1;
    }
    wchar_t text[MAX_PATH * 2] = L"";
    IShellLinkW_GetPath(link, text, MAX_PATH * 2, NULL, 0);
    print("target", text);
    text[0] = 0;
    IShellLinkW_GetWorkingDirectory(link, text, MAX_PATH * 2);
    print("folder", text);
    text[0] = 0;
    IShellLinkW_GetDescription(link, text, MAX_PATH * 2);
    print("description", text);
    IPersistFile_Release(file);
    IShellLinkW_Release(link);
    CoUninitialize();
    return 0;
}
