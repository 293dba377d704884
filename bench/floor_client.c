/* The least a client can do for one check: USER/PASS, STAT, UIDL, compare the listing with a
 * seen file, TOP n 0 for each unseen message (one command at a time, each reply read to its end),
 * QUIT, write the seen file. No header decoding, no event loop: a lower bound for wall time that
 * is mostly the server's and the loopback's share.
 *
 *   floor_client PORT USER SEEN_FILE      (password in the environment variable LW_BENCH_PASSWORD)
 *
 * Prints the number of messages it fetched headers of. Exit 1 on any protocol or I/O failure.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int fd = -1;
static char *buf;
static size_t len, cap;

static void die(const char *what) {
    fprintf(stderr, "floor_client: %s\n", what);
    exit(1);
}

static void send_line(const char *text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = send(fd, text, n, MSG_NOSIGNAL);
        if (w <= 0) die("send failed");
        text += w;
        n -= (size_t)w;
    }
}

/* Reads until the buffer holds `end` (searching only what is new); returns its offset. */
static size_t read_until(const char *end) {
    size_t elen = strlen(end), scanned = 0;
    for (;;) {
        if (len >= elen) {
            size_t from = scanned >= elen ? scanned - elen + 1 : 0;
            for (size_t i = from; i + elen <= len; ++i)
                if (buf[i] == end[0] && memcmp(buf + i, end, elen) == 0) return i;
            scanned = len;
        }
        if (cap - len < 65536) {
            cap = cap * 2 + 65536;
            buf = realloc(buf, cap);
            if (!buf) die("out of memory");
        }
        ssize_t r = recv(fd, buf + len, cap - len, 0);
        if (r <= 0) die("connection closed");
        len += (size_t)r;
    }
}

static void status_line(void) {
    read_until("\r\n");
    if (strncmp(buf, "+OK", 3) != 0) die("refused");
    len = 0;
}

static void multi_line(void) {
    /* The status line and the body end: "+OK ...\r\n" ... "\r\n.\r\n", or "+OK\r\n.\r\n". */
    size_t eol = read_until("\r\n");
    if (strncmp(buf, "+OK", 3) != 0) die("refused");
    if (len >= eol + 5 && memcmp(buf + eol + 2, ".\r\n", 3) == 0) return;
    read_until("\r\n.\r\n");
}

static int cmp_str(const void *a, const void *b) { return strcmp(*(char *const *)a, *(char *const *)b); }

int main(int argc, char **argv) {
    if (argc != 4) die("usage: floor_client PORT USER SEEN_FILE");
    const char *password = getenv("LW_BENCH_PASSWORD");
    if (!password) die("no password in the environment");

    /* The seen file: one UID a line, kept sorted for binary search. */
    FILE *f = fopen(argv[3], "rb");
    char *seen_text = NULL;
    size_t seen_len = 0;
    if (f) {
        fseek(f, 0, SEEK_END);
        seen_len = (size_t)ftell(f);
        fseek(f, 0, SEEK_SET);
        seen_text = malloc(seen_len + 1);
        if (!seen_text || fread(seen_text, 1, seen_len, f) != seen_len) die("cannot read the seen file");
        fclose(f);
        seen_text[seen_len] = '\0';
    }
    size_t seen_count = 0, seen_cap = 1024;
    char **seen = malloc(seen_cap * sizeof *seen);
    for (char *p = seen_text, *nl; p && *p; p = nl + 1) {
        nl = strchr(p, '\n');
        if (!nl) nl = p + strlen(p) - 1;
        else *nl = '\0';
        if (seen_count == seen_cap) seen = realloc(seen, (seen_cap *= 2) * sizeof *seen);
        seen[seen_count++] = p;
    }
    qsort(seen, seen_count, sizeof *seen, cmp_str);

    struct sockaddr_in addr = {0};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((unsigned short)atoi(argv[1]));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) die("cannot connect");
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    char line[512];
    status_line();
    snprintf(line, sizeof line, "USER %s\r\n", argv[2]);
    send_line(line);
    status_line();
    snprintf(line, sizeof line, "PASS %s\r\n", password);
    send_line(line);
    status_line();
    send_line("STAT\r\n");
    status_line();
    send_line("UIDL\r\n");
    multi_line();

    /* The listing: "n uid" lines after the status line. */
    char *listing = malloc(len + 1);
    memcpy(listing, buf, len);
    listing[len] = '\0';
    len = 0;
    size_t listed = 0, unseen = 0, unseen_cap = 1024;
    int *unseen_numbers = malloc(unseen_cap * sizeof *unseen_numbers);
    FILE *out = fopen(argv[3], "wb");
    if (!out) die("cannot write the seen file");
    char *p = strstr(listing, "\r\n") + 2;
    for (char *eol; (eol = strstr(p, "\r\n")) != NULL; p = eol + 2) {
        *eol = '\0';
        if (strcmp(p, ".") == 0) break;
        char *sp = strchr(p, ' ');
        if (!sp) continue;
        char *uid = sp + 1;
        ++listed;
        fprintf(out, "%s\n", uid);
        if (bsearch(&uid, seen, seen_count, sizeof *seen, cmp_str)) continue;
        if (unseen == unseen_cap) unseen_numbers = realloc(unseen_numbers, (unseen_cap *= 2) * sizeof *unseen_numbers);
        unseen_numbers[unseen++] = atoi(p);
    }
    fclose(out);

    for (size_t i = 0; i < unseen; ++i) {
        snprintf(line, sizeof line, "TOP %d 0\r\n", unseen_numbers[i]);
        send_line(line);
        multi_line();
        len = 0;
    }
    send_line("QUIT\r\n");
    status_line();
    close(fd);
    printf("%zu listed, %zu fetched\n", listed, unseen);
    return 0;
}
