/* A web-process extension, loaded beside the program's own, that opens a
   second navigation channel and writes questions on it without end, never
   reading an answer: the program must neither stop answering its windows
   nor wait on this channel. */

#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                    const GVariant* user_data);

static void* flood(void* data) {
    const int fd = (int)(intptr_t)data;
    /* A question about no page (id 0) with an empty target, over and over,
       until the program closes its end. */
    unsigned char questions[16 * 256];
    memset(questions, 0, sizeof questions);
    for (;;) {
        if (send(fd, questions, sizeof questions, MSG_NOSIGNAL) < 0) break;
    }
    close(fd);
    return NULL;
}

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                    const GVariant* user_data) {
    (void)user_data;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&ends[1], 1);
    webkit_web_extension_send_message_to_context(
        extension,
        webkit_user_message_new_with_fd_list("tavrino.navigation-channel", NULL, descriptors), NULL,
        NULL, NULL);
    g_object_unref(descriptors);
    pthread_t thread;
    if (pthread_create(&thread, NULL, flood, (void*)(intptr_t)ends[0]) == 0) pthread_detach(thread);
}
