/* SPDX-FileCopyrightText: 2026 the libtarsel authors
 * SPDX-License-Identifier: LGPL-2.1-or-later */
/* A plugin host's use of the library: loads it with dlopen() (its path the
 * one argument), makes asynchronous calls with a short time-out, unloads it
 * while one is still in flight, waits past the time-out, loads it again and
 * calls it. Prints one line per step the test compares; a crash, or GLib's
 * critical for a type registered twice, ends it early. Light led1 must
 * answer at once, led2 never. */
#include <dlfcn.h>
#include <gio/gio.h>
#include <stdio.h>

typedef void (*set_timeout_fn)(int milliseconds);
typedef int (*get_intensity_fn)(const char *light_id, int *intensity, GError **error);
typedef void (*get_intensity_async_fn)(const char *light_id, GCancellable *cancellable,
                                       GAsyncReadyCallback callback, gpointer data);
typedef gboolean (*get_intensity_finish_fn)(GAsyncResult *result, int *intensity, GError **error);
typedef GType (*get_type_fn)(void);

struct library {
  void *handle;
  set_timeout_fn set_timeout;
  get_intensity_fn get_intensity;
  get_intensity_async_fn get_intensity_async;
  get_intensity_finish_fn get_intensity_finish;
  get_type_fn range_type;
};

static int load(const char *path, struct library *library) {
  library->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library->handle == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 0;
  }
  /* The ISO C way to turn an object pointer into a function pointer. */
  *(void **)&library->set_timeout = dlsym(library->handle, "ts_set_call_timeout_ms");
  *(void **)&library->get_intensity = dlsym(library->handle, "ts_get_intensity");
  *(void **)&library->get_intensity_async = dlsym(library->handle, "ts_get_intensity_async");
  *(void **)&library->get_intensity_finish = dlsym(library->handle, "ts_get_intensity_finish");
  *(void **)&library->range_type = dlsym(library->handle, "tarsel_range_get_type");
  return library->set_timeout && library->get_intensity && library->get_intensity_async &&
         library->get_intensity_finish && library->range_type;
}

struct async_call {
  get_intensity_finish_fn finish;
  int done;
  int result;
};

static void finished(GObject *source, GAsyncResult *result, gpointer data) {
  struct async_call *call = data;
  int intensity = 0;
  (void)source;
  call->result = call->finish(result, &intensity, NULL);
  call->done = 1;
}

/* Runs the thread's default context until the call has ended, 10 s at most. */
static void wait_for(struct async_call *call) {
  const gint64 give_up = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
  while (!call->done && g_get_monotonic_time() < give_up) g_main_context_iteration(NULL, FALSE);
}

int main(int argc, char **argv) {
  struct library first;
  struct library again;
  if (argc != 2 || !load(argv[1], &first)) return 2;
  first.set_timeout(500);
  struct async_call answered = {first.get_intensity_finish, 0, -1};
  struct async_call unanswered = {first.get_intensity_finish, 0, -1};
  first.get_intensity_async("led1", NULL, finished, &answered);
  first.get_intensity_async("led2", NULL, finished, &unanswered);
  wait_for(&answered);
  printf("first async %d\n", answered.result);
  printf("dlclose %d\n", dlclose(first.handle));
  /* Past the time-out of the call still in flight, and the library's timer. */
  g_usleep(1500 * 1000);
  wait_for(&unanswered);
  printf("in-flight async ended %s %d\n", unanswered.done ? "yes" : "no", unanswered.result);
  if (!load(argv[1], &again)) return 2;
  printf("range type registered %s\n", again.range_type() != 0 ? "yes" : "no");
  int intensity = 0;
  printf("blocking %d\n", again.get_intensity("led1", &intensity, NULL));
  struct async_call after = {again.get_intensity_finish, 0, -1};
  again.get_intensity_async("led1", NULL, finished, &after);
  wait_for(&after);
  printf("async again %d\n", after.result);
  return 0;
}
