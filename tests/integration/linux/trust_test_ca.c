/* Test-only: preloaded into the program under test so that the TLS library
 * trusts, besides the system's authorities, the one certificate authority
 * that the test site's certificate is signed with. The file is named by
 * TAVRINO_TEST_CA_FILE. The product itself is built and run unchanged: no
 * certificate check is weakened and no test code is linked into it.
 *
 * glib-networking loads the system trust with
 * gnutls_x509_trust_list_add_system_trust(); this adds the test authority
 * to the same list right after. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <gnutls/x509.h>
#include <stdlib.h>

typedef int (*add_system_trust_fn)(gnutls_x509_trust_list_t, unsigned int, unsigned int);

int gnutls_x509_trust_list_add_system_trust(gnutls_x509_trust_list_t list, unsigned int tl_flags,
                                            unsigned int tl_vflags) {
    add_system_trust_fn next =
        (add_system_trust_fn)dlsym(RTLD_NEXT, "gnutls_x509_trust_list_add_system_trust");
    int added = next != NULL ? next(list, tl_flags, tl_vflags) : 0;
    const char* ca_file = getenv("TAVRINO_TEST_CA_FILE");
    if (ca_file != NULL && *ca_file != '\0') {
        int more = gnutls_x509_trust_list_add_trust_file(list, ca_file, NULL, GNUTLS_X509_FMT_PEM,
                                                         tl_flags, tl_vflags);
        if (more > 0) added = added < 0 ? more : added + more;
    }
    return added;
}
