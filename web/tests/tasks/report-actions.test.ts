// Kept follow-ups: one action per label, dropping and keeping again, and replies that come back late.
import { describe, expect, it, vi } from 'vitest';
import { useReportActions } from '../../tasks/reports/useReportActions';
import { ORG, answeringClient, signedInWith } from './helpers';

function storingService() {
  let next = 0;
  const replies: Array<() => void> = [];
  const calls = answeringClient(
    (_name, data) =>
      new Promise((resolve) => {
        const { method: _method, ...action } = data;
        replies.push(() => resolve({ success: true, reportAction: { ...action, id: data.id ?? `a${++next}` } }));
      }),
  );
  /** Answers the `count` requests once they have all arrived, the newest first. */
  async function answer(count: number) {
    await vi.waitFor(() => expect(replies).toHaveLength(count));
    replies
      .splice(0)
      .reverse()
      .forEach((reply) => reply());
  }
  return { calls, answer };
}

const labelsAndStates = () => useReportActions().actions.value.map(({ id, label, state }) => ({ id, label, state }));

describe('useReportActions', () => {
  it('gives each new action the reply of its own request, however the replies are ordered', async () => {
    signedInWith({});
    const service = storingService();
    const { addToMyActions } = useReportActions();
    const first = addToMyActions('Record a demo', 'r1');
    const second = addToMyActions('Write the README', 'r2');
    // The same text in another report is the same action.
    const third = addToMyActions('Record a demo', 'r2');
    expect(labelsAndStates()).toEqual([
      { id: undefined, label: 'Record a demo', state: 'initial' },
      { id: undefined, label: 'Write the README', state: 'initial' },
    ]);
    await service.answer(2);
    await Promise.all([first, second, third]);
    // Answered newest first: the second request's reply got the first id.
    expect(labelsAndStates()).toEqual([
      { id: 'a2', label: 'Record a demo', state: 'initial' },
      { id: 'a1', label: 'Write the README', state: 'initial' },
    ]);
    expect(service.calls.map((call) => call.data)).toEqual([
      { method: 'REPORT_ACTION_STORE', label: 'Record a demo', reportId: 'r1', organizationId: ORG, state: 'initial' },
      {
        method: 'REPORT_ACTION_STORE',
        label: 'Write the README',
        reportId: 'r2',
        organizationId: ORG,
        state: 'initial',
      },
    ]);
  });

  it('drops a kept follow-up and keeps it again as the same action', async () => {
    signedInWith({});
    const service = storingService();
    const { addToMyActions, setReportActionState, isKept } = useReportActions();
    const kept = addToMyActions('Record a demo', 'r1');
    await service.answer(1);
    await kept;
    const dropped = setReportActionState('a1', 'hidden');
    expect(isKept('Record a demo')).toBe(false);
    await service.answer(1);
    await dropped;
    const again = addToMyActions('Record a demo', 'r1');
    await service.answer(1);
    await again;
    expect(labelsAndStates()).toEqual([{ id: 'a1', label: 'Record a demo', state: 'initial' }]);
    expect(service.calls.map((call) => [call.data.id, call.data.state])).toEqual([
      [undefined, 'initial'],
      ['a1', 'hidden'],
      ['a1', 'initial'],
    ]);
  });

  it('keeps nothing without a signed-in user', async () => {
    const calls = answeringClient(() => ({}));
    await useReportActions().addToMyActions('Record a demo', 'r1');
    expect(labelsAndStates()).toEqual([]);
    expect(calls).toEqual([]);
  });
});
