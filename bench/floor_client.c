/* The least a client can do for one check: USER/PASS, STAT, UIDL, compare the listing with a
 * seen file, TOP n 0 for each unseen message, QUIT, write the seen file. No header decoding: a lower
 * bound for wall time that is mostly the server's and the network's share.
 *
 *   floor_client [--pipeline[=WINDOW]] PORT USER SEEN_FILE
 *
 * The password comes from the environment variable LW_BENCH_PASSWORD. Lock-step (the default):
 * one TOP at a time, each reply read to its end before the next command. --pipeline: after the
 * login, CAPA once; when the server announces PIPELINING the TOPs are written while the replies
 * are read, at most WINDOW commands ahead of the last whole reply (no limit when WINDOW is 0 or
 * left out), and the replies are counted as they end. Without PIPELINING it falls back to
 * lock-step and says so.
 *
 * Prints "L listed, F fetched, MODE". Exit 1 on any protocol or I/O failure.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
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

/* One recv into the buffer's free space. Quick ACKs are asked for again after every read, as Linux
 * drops back to delayed ACKs: a server that writes a reply's status line and its body in separate
 * segments with Nagle on (GNU Mailutils' pop3d does) would otherwise wait 40 ms for our ACK before
 * every body, and the floor would be no floor. */
static ssize_t recv_some(int flags) {
    if (cap - len < 65536) {
        cap = cap * 2 + 65536;
        buf = realloc(buf, cap);
        if (!buf) die("out of memory");
    }
    ssize_t r = recv(fd, buf + len, cap - len, flags);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    return r;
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
        ssize_t r = recv_some(0);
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

/* Whether the CAPA reply in buf (status line, capability lines, ".") names PIPELINING. */
static int announces_pipelining(void) {
    for (char *line = buf; line < buf + len;) {
        char *eol = memchr(line, '\n', (size_t)(buf + len - line));
        if (!eol) break;
        size_t n = (size_t)(eol - line);
        if (n > 0 && line[n - 1] == '\r') --n;
        if (n >= 10 && strncasecmp(line, "PIPELINING", 10) == 0 && (n == 10 || line[10] == ' ')) return 1;
        line = eol + 1;
    }
    return 0;
}

/* Writes every TOP n 0 while reading the replies in order; `window` bounds the commands sent
 * beyond the last whole reply (0: none). Both directions move at once, so neither side's
 * socket buffers can fill up and stall the other. */
static void pipelined_tops(const int *numbers, size_t count, size_t window) {
    if (count == 0) return;
    char *cmds = malloc(count * 24);
    size_t *ends = malloc(count * sizeof *ends);
    if (!cmds || !ends) die("out of memory");
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        total += (size_t)sprintf(cmds + total, "TOP %d 0\r\n", numbers[i]);
        ends[i] = total;
    }
    size_t sent = 0, replies = 0, pos = 0;
    int in_body = 0; /* inside a multi-line reply, after its status line */
    len = 0;
    while (replies < count) {
        size_t ahead = window == 0 || replies + window > count ? count : replies + window;
        size_t limit = ends[ahead - 1];
        struct pollfd p = {fd, POLLIN | (sent < limit ? POLLOUT : 0), 0};
        if (poll(&p, 1, 60000) <= 0) die("poll timed out");
        if (p.revents & POLLOUT) {
            ssize_t w = send(fd, cmds + sent, limit - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0) die("send failed");
            sent += (size_t)w;
        }
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t r = recv_some(MSG_DONTWAIT);
        if (r == 0) die("connection closed");
        if (r < 0) continue;
        len += (size_t)r;
        /* Whole lines only: a status line opens a reply, a line "." alone ends it. */
        for (char *eol; pos < len && (eol = memchr(buf + pos, '\n', len - pos)) != NULL;) {
            const char *line = buf + pos;
            size_t n = (size_t)(eol - line) + 1;
            if (!in_body) {
                if (strncmp(line, "+OK", 3) != 0) die("refused");
                in_body = 1;
            } else if (n == 3 && memcmp(line, ".\r\n", 3) == 0) {
                in_body = 0;
                if (++replies > count) die("more replies than commands");
            }
            pos += n;
        }
        memmove(buf, buf + pos, len - pos);
        len -= pos;
        pos = 0;
    }
    if (len != 0) die("bytes after the last reply");
    free(cmds);
    free(ends);
}

static int cmp_str(const void *a, const void *b) { return strcmp(*(char *const *)a, *(char *const *)b); }

int main(int argc, char **argv) {
    int pipeline = 0;
    size_t window = 0;
    if (argc > 1 && strncmp(argv[1], "--pipeline", 10) == 0) {
        if (argv[1][10] == '=') window = (size_t)strtoul(argv[1] + 11, NULL, 10);
        else if (argv[1][10] != '\0') die("unknown option");
        pipeline = 1;
        ++argv;
        --argc;
    }
    if (argc != 4) die("usage: floor_client [--pipeline[=WINDOW]] PORT USER SEEN_FILE");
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
    if (pipeline) {
        send_line("CAPA\r\n");
        multi_line();
        pipeline = announces_pipelining();
        len = 0;
    }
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

    if (pipeline) {
        pipelined_tops(unseen_numbers, unseen, window);
    } else {
        for (size_t i = 0; i < unseen; ++i) {
            snprintf(line, sizeof line, "TOP %d 0\r\n", unseen_numbers[i]);
            send_line(line);
            multi_line();
            len = 0;
        }
    }
    send_line("QUIT\r\n");
    status_line();
    close(fd);
    if (pipeline)
        printf("%zu listed, %zu fetched, pipelined (window %zu)\n", listed, unseen, window ? window : unseen);
    else
        printf("%zu listed, %zu fetched, lock-step\n", listed, unseen);
    return 0;
}
