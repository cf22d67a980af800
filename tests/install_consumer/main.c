#include <stdio.h>
#include <zebavi40.h>

int main(void) {
    /* A delete request for a missing file succeeds without a file record. */
    return AVIOPEN("/nonexistent/zebavi-consumer.avi", MMIO_DELETE, NULL, 0) == AVIOPEN_DELETED &&
                   WEP(0) == 1
               ? (puts("ok"), 0)
               : 1;
}
