// How both hosts' drivers start Debian's Chromium (TESSARY_CHROMIUM names another build).
export function chromiumOptions() {
  return {
    executablePath: process.env.TESSARY_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  };
}
