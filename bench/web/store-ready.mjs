// The time from the page's start to the store being initialised, with a stored sign-in, in Chromium:
// the median of a number of reloads, beside the page's own load event of the same reloads.
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const WAIT = { timeout: 20_000 };

export async function storeReadyTimes(context, origin, account, runs) {
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.getByTestId('auth-page').waitFor(WAIT);
  await page.evaluate(({ email, password }) => window.__OSTRELLE_LOCAL__.signIn(email, password), account);
  const ready = [];
  const load = [];
  for (let run = 0; run < runs; run += 1) {
    await page.reload();
    await page.waitForFunction(
      () => performance.getEntriesByName('ostrelle:store-ready').length > 0 &&
        performance.getEntriesByType('navigation')[0].loadEventEnd > 0,
      null,
      WAIT,
    );
    const [storeMs, loadMs] = await page.evaluate(() => [
      performance.getEntriesByName('ostrelle:store-ready')[0].startTime,
      performance.getEntriesByType('navigation')[0].loadEventEnd,
    ]);
    ready.push(storeMs);
    load.push(loadMs);
  }
  await page.close();
  return { ready: median(ready), load: median(load) };
}
