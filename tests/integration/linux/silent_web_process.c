/* A web-process extension that loads but never opens its navigation
   channel: the program must then let no navigation proceed. */

#include <webkit2/webkit-web-extension.h>

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                    const GVariant* user_data);

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                    const GVariant* user_data) {
    (void)extension;
    (void)user_data;
}
