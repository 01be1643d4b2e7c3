/* Stands in for the web view runtime's bootstrapper in the setup program's tests: records the
   arguments it was started with in C:\bootstrapper-ran.txt and succeeds. */
#include <stdio.h>

int main(int argc, char** argv) {
  FILE* f = fopen("C:\\bootstrapper-ran.txt", "w");
  if (!f) return 1;
  for (int i = 1; i < argc; ++i) fprintf(f, "%s%s", i > 1 ? " " : "", argv[i]);
  fputc('\n', f);
  fclose(f);
  return 0;
}
