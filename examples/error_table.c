// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
/* Prints the library's error table, then checks each light identifier given
 * on the command line. */
#include <stdio.h>

#include "tarsel.h"

int main(int argc, char **argv) {
  printf("%-5s %s\n", "code", "message");
  for (int code = TARSEL_ERROR_INVALID_ARGUMENT; code <= TARSEL_ERROR_INTERNAL; ++code)
    printf("%-5d %s\n", code, ts_get_error_message(code));
  for (int i = 1; i < argc; ++i) {
    const char *number = NULL;
    if (tarsel_validate_light_id(argv[i], &number))
      printf("'%s': valid, addressed as '%s'\n", argv[i], number);
    else
      printf("'%s': not a light identifier\n", argv[i]);
  }
  return 0;
}
