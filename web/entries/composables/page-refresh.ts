// Pull to refresh on the entries pages: the steps run one after another, a failure stops them and
// is reported, and the refresher always ends its spinner.
export type RefreshStep = () => unknown;

export async function refreshInOrder(
  steps: readonly RefreshStep[],
  complete: () => Promise<unknown>,
  onError: (error: unknown) => void,
): Promise<void> {
  try {
    for (const step of steps) await step();
  } catch (error) {
    onError(error);
  } finally {
    await complete();
  }
}
