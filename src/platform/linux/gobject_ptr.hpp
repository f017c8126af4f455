#pragma once
// Owners for GLib and GObject references.

#include <glib-object.h>

#include "base/unique_resource.hpp"

namespace tavrino::platform::gtk {

template <class T>
void unref_object(T* object) {
    g_object_unref(object);
}

// One reference to a GObject, dropped when the owner goes.
template <class T>
using GObjectPtr = UniqueResource<T*, &unref_object<T>>;

// Takes a reference of its own to `object` (sinking a floating one).
template <class T>
GObjectPtr<T> take_reference(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

inline void free_glib_memory(char* memory) {
    g_free(memory);
}
using GCharPtr = UniqueResource<char*, &free_glib_memory>;

}  // namespace tavrino::platform::gtk
