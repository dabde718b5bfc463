/* Adds a certificate authority to the machine's trusted roots, as an
 * administrator does with "certutil -addstore Root". The installer check
 * uses it in its own Wine prefix so that the installed program trusts the
 * local test mirror the way Windows trusts any authority.
 *   trustroot.exe CA.der */
#include <stdio.h>
#include <windows.h>

// After windows.h, which it needs.
#include <wincrypt.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fputs("usage: trustroot CA.der\n", stderr);
        return 2;
    }
    FILE *file = _wfopen(argv[1], L"rb");
    if (!file) {
        fputs("trustroot: cannot open the certificate\n", stderr);
        return 1;
    }
    static BYTE der[16384];
    const size_t size = fread(der, 1, sizeof der, file);
    fclose(file);
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!root || !CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, (DWORD)size,
                                                   CERT_STORE_ADD_REPLACE_EXISTING, NULL)) {
        fprintf(stderr, "trustroot: not added (error %lu)\n", GetLastError());
        return 1;
    }
    CertCloseStore(root, 0);
    return 0;
}
