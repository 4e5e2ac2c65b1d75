// The survey list: built-in templates merged with the organization's surveys, and the requests.
import { describe, expect, it, vi } from 'vitest';
import type { CallableClient } from '../../core/gateway/callables';
import {
  draftProblem,
  newQuestion,
  newSurveyDraft,
  surveyDraft,
  surveyOfDraft,
  type QuestionDraft,
  type SurveyDraft,
} from '../../tasks/surveys/editor';
import {
  SURVEY_TEMPLATES,
  SurveyQuestionType,
  defaultScale,
  mergeSurveys,
  type Survey,
} from '../../tasks/surveys/model';
import { useSurveys } from '../../tasks/surveys/useSurveys';

const survey = (id: string, title = id): Survey => ({ id, title, description: '', scale: [], questions: [] });
const TEMPLATE_TITLES = [
  'Employee Engagement Survey',
  'The Ultimate Startup Life Quiz',
  'Example Survey - All Question Types',
];

function recordingClient(answer: (data: Record<string, unknown>) => unknown) {
  const calls: Array<{ name: string; data: Record<string, unknown> }> = [];
  const client: CallableClient = {
    async call(name, data) {
      calls.push({ name, data });
      return { data: await answer(data) };
    },
  };
  return { calls, client: async () => client };
}

describe('merging the fetched surveys', () => {
  it.each<[string, Survey[], string[]]>([
    ['no organization surveys', [], TEMPLATE_TITLES],
    [
      "an organization's own version of a template in the template's place",
      [survey('employeeEngagement', 'Our engagement')],
      ['Our engagement', TEMPLATE_TITLES[1]!, TEMPLATE_TITLES[2]!],
    ],
    [
      'other surveys after the templates, in reply order',
      [survey('b'), survey('exampleSurvey', 'Ours'), survey('a')],
      [TEMPLATE_TITLES[0]!, TEMPLATE_TITLES[1]!, 'Ours', 'b', 'a'],
    ],
  ])('%s', (_name, fetched, titles) => {
    expect(mergeSurveys(fetched).map((merged) => merged.title)).toEqual(titles);
  });

  it('shows every question type among the templates', () => {
    const types = new Set(SURVEY_TEMPLATES.flatMap((template) => template.questions.map((question) => question.type)));
    expect([...types].sort()).toEqual(Object.values(SurveyQuestionType).sort());
  });
});

describe('useSurveys', () => {
  it('fetches, keeps the merged list and sends a template id to delete like any other', async () => {
    const { calls, client } = recordingClient((data) =>
      data.actionType === 'DELETE_SURVEY' ? { success: true } : [survey('mine', 'Mine')],
    );
    const surveys = useSurveys({ client });
    await surveys.fetchSurveys('org1');
    expect(surveys.surveys.value.map((kept) => kept.id)).toEqual([
      'employeeEngagement',
      'startupLifeQuiz',
      'exampleSurvey',
      'mine',
    ]);
    expect(await surveys.deleteSurvey('startupLifeQuiz')).toEqual({ success: true });
    await surveys.fetchSurveys('org1');
    expect(surveys.surveys.value.map((kept) => kept.id)).toContain('startupLifeQuiz');
    expect(calls.map((call) => [call.name, call.data])).toEqual([
      ['surveys', { actionType: 'FETCH_SURVEYS', organizationId: 'org1' }],
      ['surveys', { actionType: 'DELETE_SURVEY', surveyId: 'startupLifeQuiz' }],
      ['surveys', { actionType: 'FETCH_SURVEYS', organizationId: 'org1' }],
    ]);
  });

  it('reads a template without a request and asks the service for any other id', async () => {
    const { calls, client } = recordingClient(() => survey('mine', 'Mine'));
    const surveys = useSurveys({ client });
    expect((await surveys.getSurvey('startupLifeQuiz'))?.title).toBe(TEMPLATE_TITLES[1]);
    expect(calls).toEqual([]);
    expect((await surveys.getSurvey('mine'))?.title).toBe('Mine');
    expect(calls.map((call) => call.data)).toEqual([{ actionType: 'GET_SURVEY', surveyId: 'mine' }]);
  });

  it.each<[string, unknown, string]>([
    ['its message', new Error('permission-denied'), 'permission-denied'],
    ['"An error occurred" without one', {}, 'An error occurred'],
  ])('a failed fetch keeps the list and sets the error to %s', async (_name, failure, message) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { client } = recordingClient(() => {
      throw failure;
    });
    const surveys = useSurveys({ client });
    surveys.surveys.value = mergeSurveys([survey('kept')]);
    expect(await surveys.fetchSurveys('org1')).toHaveLength(4);
    expect(surveys.error.value).toBe(message);
    expect(surveys.loading.value).toBe(false);
    expect(logged).toHaveBeenCalledWith('Error in FETCH_SURVEYS:', failure);
    logged.mockRestore();
  });
});

describe("an organization's own version of a built-in survey", () => {
  it('opens as itself, fetching the list first when another organization or none is listed', async () => {
    const ours = { ...survey('employeeEngagement', 'Our engagement'), description: 'Ours' };
    const { calls, client } = recordingClient((data) => (data.organizationId === 'org1' ? [ours] : []));
    const surveys = useSurveys({ client });
    expect((await surveys.getSurvey('employeeEngagement', 'org1'))?.title).toBe('Our engagement');
    // Listed now: no second request for the same organization.
    expect((await surveys.getSurvey('employeeEngagement', 'org1'))?.title).toBe('Our engagement');
    expect(calls.map((call) => call.data)).toEqual([{ actionType: 'FETCH_SURVEYS', organizationId: 'org1' }]);
    // Another organization without its own version sees the template.
    expect((await surveys.getSurvey('employeeEngagement', 'org2'))?.title).toBe(TEMPLATE_TITLES[0]);
  });

  it('saves with the organization it belongs to', async () => {
    const { calls, client } = recordingClient((data) => ({ ...(data.survey as object), id: 'new1' }));
    const surveys = useSurveys({ client });
    const saved = await surveys.upsertSurvey({ title: 'T', description: '', scale: [], questions: [] }, 'org1');
    expect(saved?.id).toBe('new1');
    expect(calls[0]!.data).toEqual({
      actionType: 'UPSERT_SURVEY',
      organizationId: 'org1',
      survey: { title: 'T', description: '', scale: [], questions: [] },
    });
  });
});

describe('the survey editor', () => {
  it('brings every built-in survey back unchanged through a draft', () => {
    for (const template of SURVEY_TEMPLATES) expect(surveyOfDraft(surveyDraft(template))).toEqual(template);
  });

  it("keeps of a question only its type's fields, and leaves out the id of a new survey", () => {
    const draft = newSurveyDraft();
    draft.title = '  Retro ';
    draft.questions = [
      {
        ...newQuestion(SurveyQuestionType.SingleChoice),
        description: 'Pick',
        options: 'a\n\n b \nc',
        placeholder: 'x',
      },
      { ...newQuestion(SurveyQuestionType.NumericScale), description: 'How much', min: '0', max: '20', step: '2' },
      { ...newQuestion(SurveyQuestionType.ShortText), description: 'Name', options: 'stale', placeholder: 'e.g. Ann' },
      { ...newQuestion(SurveyQuestionType.YesNo), description: 'Again?', required: true, scale: '1\n2' },
    ];
    expect(surveyOfDraft(draft)).toEqual({
      title: 'Retro',
      description: '',
      scale: defaultScale,
      questions: [
        { category: '', description: 'Pick', type: 'single_choice', options: ['a', 'b', 'c'] },
        {
          category: '',
          description: 'How much',
          type: 'numeric_scale',
          min: 0,
          max: 20,
          step: 2,
          labels: { min: '', max: '' },
        },
        { category: '', description: 'Name', type: 'short_text', placeholder: 'e.g. Ann' },
        { category: '', description: 'Again?', type: 'yes_no', required: true },
      ],
    });
  });

  const withQuestion = (question: Partial<QuestionDraft>, scale?: string) => {
    const draft = newSurveyDraft();
    draft.title = 'T';
    if (scale !== undefined) draft.scale = scale;
    draft.questions = [{ ...newQuestion(), description: 'Q', ...question }];
    return draft;
  };
  it.each<[string, SurveyDraft, string | null]>([
    ['a complete draft', withQuestion({}), null],
    // A number field hands over numbers once typed in.
    ['a range typed in', withQuestion({ type: SurveyQuestionType.NumericScale, min: 0, max: 40, step: 5 }), null],
    ['no title', { ...withQuestion({}), title: ' ' }, 'A survey needs a title.'],
    ['no question', { ...withQuestion({}), questions: [] }, 'A survey needs at least one question.'],
    ['a question without its text', withQuestion({ description: '' }), 'Question 1 needs its question.'],
    [
      'one option',
      withQuestion({ type: SurveyQuestionType.MultipleChoice, options: 'only' }),
      'Question 1 needs at least two options.',
    ],
    [
      'a rating of one step',
      withQuestion({ type: SurveyQuestionType.Rating, scale: '1' }),
      'Question 1 needs at least two steps.',
    ],
    [
      'a scale question without a scale',
      withQuestion({}, ''),
      'The answer scale of question 1 needs at least two labels.',
    ],
    [
      'a range upside down',
      withQuestion({ type: SurveyQuestionType.NumericScale, min: '5', max: '1' }),
      'Question 1 needs a lowest value below its highest.',
    ],
    [
      'a step of 0',
      withQuestion({ type: SurveyQuestionType.NumericScale, step: '0' }),
      'Question 1 needs a step above 0 that fits its range.',
    ],
    [
      'a range that is not a number',
      withQuestion({ type: SurveyQuestionType.NumericScale, max: '' }),
      'Question 1 needs numbers for its range and step.',
    ],
  ])('%s', (_name, draft, problem) => {
    expect(draftProblem(draft)).toBe(problem);
  });
});
